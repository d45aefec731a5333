// The X11 editor's costs as a host sees them, on the display in DISPLAY: the time from
// effEditOpen to the first painted frame, the time of a full repaint asked for by a program
// change, the time from a host's parameter change to its knob's paint, and the memory that an
// open editor holds.
//   fennomar-editor-bench [ROUNDS]     (make bench runs it on a private Xvfb display)
#include <malloc.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/vst_host.h"
#include "shell/qel_vst.h"

namespace {

using Clock = std::chrono::steady_clock;

fennomar::Instrument& instrumentOf(fennomar::host::Plugin& plugin) {
    return static_cast<fennomar::qelVst*>(static_cast<vst::AudioEffect*>(plugin.effect()->object))->core.instrument;
}

int32_t owed(fennomar::Instrument& instrument) { return std::atomic_ref<int32_t>(instrument.fullRedraw).load(); }

// Waits until the owed full paints have come down to `count`; microseconds since start.
double waitForOwed(fennomar::Instrument& instrument, int32_t count, Clock::time_point start) {
    while (owed(instrument) > count) {
        if (Clock::now() - start > std::chrono::seconds(5)) {
            std::fprintf(stderr, "no paint within 5 s\n");
            std::exit(1);
        }
        std::this_thread::yield();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

long residentKiB() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * 4;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window host = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 420, 160, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    std::string error;
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
    if (!plugin) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    plugin->start(44100.0f, 512);
    fennomar::Instrument& instrument = instrumentOf(*plugin);

    // Warm-up: fonts and the libraries' own first-use set-up.
    plugin->dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(host));
    waitForOwed(instrument, 1, Clock::now());
    plugin->dispatch(vst::effEditClose);

    std::vector<double> firstFrame, fullRepaint, setProgramAlone, knobPaint;
    long heapHeld = 0, residentHeld = 0;
    for (int round = 0; round < rounds; ++round) {
        const size_t heapBefore = mallinfo2().uordblks;
        const long residentBefore = residentKiB();
        const Clock::time_point start = Clock::now();
        plugin->dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(host));
        firstFrame.push_back(waitForOwed(instrument, 1, start));
        if (round == 0) {
            heapHeld = static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heapBefore);
            residentHeld = residentKiB() - residentBefore;
        }
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(1700 * ((round * 10 + i) % 10)));
            const Clock::time_point change = Clock::now();
            plugin->setProgram((round + i) % 16);  // owes one full paint, seen within a frame
            fullRepaint.push_back(waitForOwed(instrument, 0, change));
        }
        // The "Modulation" knob's own mark, cleared by the partial paint that draws it.
        fennomar::ControlNode* knob = instrument.controls;
        while (knob != nullptr && !(knob->kind == fennomar::Knob && knob->id == 1)) knob = knob->next;
        for (int i = 0; knob != nullptr && i < 10; ++i) {
            // At a point of the view's frame that does not follow its last paint.
            std::this_thread::sleep_for(std::chrono::microseconds(1700 * ((round * 10 + i) % 10)));
            const Clock::time_point change = Clock::now();
            plugin->setParameter(1, static_cast<float>((round + i) % 10) / 10.0f + 0.05f);  // marks, no wake
            while (knob->dirty.load() != 0 && Clock::now() - change < std::chrono::seconds(5))
                std::this_thread::yield();
            knobPaint.push_back(std::chrono::duration<double, std::micro>(Clock::now() - change).count());
        }
        plugin->dispatch(vst::effEditClose);
    }
    for (int i = 0; i < 10 * rounds; ++i) {
        const Clock::time_point change = Clock::now();
        plugin->setProgram(i % 16);
        setProgramAlone.push_back(std::chrono::duration<double, std::micro>(Clock::now() - change).count());
    }
    std::printf("effEditOpen to the first painted frame: %.0f us (median of %d)\n", median(firstFrame), rounds);
    std::printf("full repaint after a program change:    %.0f us (median of %zu; the program change alone %.0f us)\n",
                median(fullRepaint), fullRepaint.size(), median(setProgramAlone));
    std::printf("knob painted after a host parameter change: %.0f us (median of %zu)\n", median(knobPaint),
                knobPaint.size());
    std::printf("held while open: heap %ld KiB, resident %ld KiB\n", heapHeld / 1024, residentHeld);
    plugin->close();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
    return 0;
}
