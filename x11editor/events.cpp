// The editor's X events: pointer buttons and moves decoded into the shared pointer steps,
// exposures, and file drops through the XDND protocol. Runs on whichever thread holds the
// window's eventLock: the view's own thread or the host's idle call.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "layout/geometry.h"
#include "layout/pointer.h"
#include "x11editor/uri_list.h"
#include "x11editor/view.h"
#include "x11editor/x11_window.h"

namespace fennomar {

namespace {

constexpr uint8_t kLeftButton = 1;
constexpr uint8_t kRightButton = 3;

void setValueOf(void* view, ControlNode* control, float x) {
    setControlValue(*static_cast<EditorView*>(view), control, x);
}

PointerTarget pointerTarget(EditorView& view) { return {&view.core->instrument, &view.pointer, &view, setValueOf}; }

void sendClientMessage(X11Window& w, xcb_window_t to, xcb_atom_t type, const uint32_t (&data)[5]) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = to;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(w.connection, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(w.connection);
}

// Ends a drop, taken or refused: the source is told the outcome, which the protocol has from
// version 2 on, and the state is reset so that late messages of this source no longer match.
void finishDrag(X11Window& w, bool accepted) {
    if (w.drag.source != XCB_NONE && w.drag.version >= 2) {
        const uint32_t data[5] = {w.id, accepted ? 1u : 0u,
                                  accepted ? w.atoms.xdndActionCopy : xcb_atom_t{XCB_ATOM_NONE}, 0, 0};
        sendClientMessage(w, w.drag.source, w.atoms.xdndFinished, data);
    }
    w.drag = DragState{};
}

bool sourceOffersUris(X11Window& w, xcb_window_t source) {
    // The length 256 counts four-byte units, so up to 256 atoms are read. A failed request gives a
    // null reply, which counts as no offer.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        w.connection, xcb_get_property(w.connection, 0, source, w.atoms.xdndTypeList, XCB_ATOM_ATOM, 0, 256), nullptr);
    bool found = false;
    if (reply != nullptr && reply->format == 32) {
        const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) found = found || types[i] == w.atoms.uriList;
    }
    std::free(reply);
    return found;
}

void dragEnter(X11Window& w, const uint32_t* data) {
    w.drag = DragState{};
    w.drag.source = data[0];
    // The top byte holds the version and bit 0 says that more than three types are offered:
    // 0x05000001 means version 5 with the list in a property. Otherwise the types are in data[2]
    // to data[4].
    w.drag.version = data[1] >> 24;
    if ((data[1] & 1u) != 0) {
        w.drag.offersUris = sourceOffersUris(w, data[0]);
    } else {
        for (int i = 2; i < 5; ++i) w.drag.offersUris = w.drag.offersUris || data[i] == w.atoms.uriList;
    }
}

void dragPosition(EditorView& view, X11Window& w, const uint32_t* data) {
    if (data[0] != w.drag.source || w.drag.source == XCB_NONE) return;
    const auto rootX = static_cast<int16_t>(data[2] >> 16);
    const auto rootY = static_cast<int16_t>(data[2] & 0xFFFFu);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        w.connection, xcb_translate_coordinates(w.connection, w.root, w.id, rootX, rootY), nullptr);
    if (reply != nullptr) {
        w.drag.x = reply->dst_x;
        w.drag.y = reply->dst_y;
    }
    std::free(reply);
    w.drag.accepted = w.drag.offersUris && dropTargetAt(view.core->instrument, w.drag.x, w.drag.y) != nullptr;
    // No rectangle of silence: every move over the window sends a new position.
    const uint32_t status[5] = {w.id, (w.drag.accepted ? 1u : 0u) | 2u, 0, 0,
                                w.drag.accepted ? w.atoms.xdndActionCopy : xcb_atom_t{XCB_ATOM_NONE}};
    sendClientMessage(w, w.drag.source, w.atoms.xdndStatus, status);
}

void dragDrop(X11Window& w, const uint32_t* data) {
    if (data[0] != w.drag.source || w.drag.source == XCB_NONE) return;
    if (!w.drag.accepted) {
        finishDrag(w, false);
        return;
    }
    // Version 0 sends no timestamp.
    const xcb_timestamp_t time = w.drag.version >= 1 ? data[2] : XCB_CURRENT_TIME;
    // Only asks for the data: the source writes it to the named property and a SelectionNotify
    // brings it to dropData(). Until then awaitingData keeps the drag open.
    xcb_convert_selection(w.connection, w.id, w.atoms.xdndSelection, w.atoms.uriList, w.atoms.dropData, time);
    xcb_flush(w.connection);
    w.drag.awaitingData = true;
}

// The file list has arrived: its first file is dropped at the last position, as a drop on
// Windows is handled at the cursor.
void dropData(EditorView& view, X11Window& w, const xcb_selection_notify_event_t* notify) {
    if (!w.drag.awaitingData || notify->requestor != w.id) return;
    std::string path;
    if (notify->property != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            w.connection,
            xcb_get_property(w.connection, 1, w.id, notify->property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16), nullptr);
        if (reply != nullptr && reply->format == 8)
            path = firstFilePath(static_cast<const char*>(xcb_get_property_value(reply)),
                                 static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    Instrument& instrument = view.core->instrument;
    ControlNode* control = path.empty() ? nullptr : dropTargetAt(instrument, w.drag.x, w.drag.y);
    if (control != nullptr) {
        storeDropPath(instrument, path.c_str());
        PointerTarget target = pointerTarget(view);
        reportDrop(target, control);
    }
    finishDrag(w, control != nullptr);
}

void clientMessage(EditorView& view, X11Window& w, const xcb_client_message_event_t* message) {
    if (message->format != 32) return;
    const uint32_t* data = message->data.data32;
    const X11Atoms& a = w.atoms;
    if (message->type == a.xdndEnter)
        dragEnter(w, data);
    else if (message->type == a.xdndPosition)
        dragPosition(view, w, data);
    else if (message->type == a.xdndLeave && data[0] == w.drag.source)
        w.drag = DragState{};
    else if (message->type == a.xdndDrop)
        dragDrop(w, data);
}

void buttonPress(EditorView& view, const xcb_button_press_event_t* press) {
    if (press->detail != kLeftButton && press->detail != kRightButton) return;
    // The second press of a double click is not handled: no callback, no change of focus.
    if (isDoubleClick(view.clicks, press->detail, press->time, press->event_x, press->event_y)) return;
    // The edit of the last press ends (its release may not have come); once the pointer step
    // has re-applied the control that loses the focus, one begins on the knob it hits.
    endGesture(view);
    PointerTarget target = pointerTarget(view);
    pointerPress(target, press->detail == kLeftButton ? kLeftPress : kRightPress, press->event_x, press->event_y);
    const ControlNode* hit = view.pointer.dragControl;
    if (hit != nullptr && hit->kind == Knob && isParamControl(view.core->instrument, *hit)) beginGesture(view, hit->id);
}

void buttonRelease(EditorView& view, const xcb_button_release_event_t* release) {
    if (release->detail != kLeftButton && release->detail != kRightButton) return;
    PointerTarget target = pointerTarget(view);
    pointerRelease(target, release->detail == kLeftButton ? kLeftRelease : kRightRelease);
    endGesture(view);
}

void motion(EditorView& view, X11Window& w, const xcb_motion_notify_event_t* move) {
    const int32_t x = move->event_x, y = move->event_y;
    // Only the left button holds the pointer to the window, as on Windows: a drag with the
    // right button alone does not follow the pointer outside.
    const bool rightOnly = (move->state & XCB_BUTTON_MASK_3) != 0 && (move->state & XCB_BUTTON_MASK_1) == 0;
    if (rightOnly && (x < 0 || y < 0 || x >= w.width || y >= w.height)) return;
    PointerTarget target = pointerTarget(view);
    pointerDrag(target, x, y, (move->state & XCB_MOD_MASK_SHIFT) != 0);
}

void handleEvent(EditorView& view, X11Window& w, const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
    case XCB_EXPOSE:
        if (reinterpret_cast<const xcb_expose_event_t*>(event)->count == 0) w.repaintWanted = true;
        break;
    case XCB_BUTTON_PRESS: buttonPress(view, reinterpret_cast<const xcb_button_press_event_t*>(event)); break;
    case XCB_BUTTON_RELEASE: buttonRelease(view, reinterpret_cast<const xcb_button_release_event_t*>(event)); break;
    case XCB_MOTION_NOTIFY: motion(view, w, reinterpret_cast<const xcb_motion_notify_event_t*>(event)); break;
    case XCB_CLIENT_MESSAGE: clientMessage(view, w, reinterpret_cast<const xcb_client_message_event_t*>(event)); break;
    case XCB_SELECTION_NOTIFY: dropData(view, w, reinterpret_cast<const xcb_selection_notify_event_t*>(event)); break;
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == w.id) w.gone = true;
        break;
    default: break;  // errors of requests on a window that is gone, and events not asked for
    }
}

bool isMotion(const xcb_generic_event_t* event) { return (event->response_type & 0x7F) == XCB_MOTION_NOTIFY; }

}  // namespace

void pumpEvents(EditorView& view, X11Window& w) {
    xcb_connection_t* c = w.connection;
    xcb_generic_event_t* next = nullptr;
    bool looked = false;
    for (;;) {
        if (xcb_connection_has_error(c) != 0) {
            std::free(next);
            return;
        }
        xcb_generic_event_t* event = next != nullptr ? next : xcb_poll_for_event(c);
        next = nullptr;
        if (event == nullptr) {
            // Changes that other threads only marked (a host's parameter change, an owed full
            // repaint) are painted as well, looked at once per call: a host that automates on
            // and on would otherwise keep this loop painting. Later ones wait for the next call.
            const uint32_t changes = view.core->instrument.editorChanges.load();
            if (!looked && changes != w.seenChanges) {
                w.seenChanges = changes;
                w.repaintWanted = true;
            }
            looked = true;
            // Paints come after the input that is waiting, as on Windows.
            if (!w.repaintWanted.exchange(false)) return;
            paintEditor(view, w);
            continue;
        }
        // Moves waiting one after another count as the last of them, as Windows reports moves.
        if (isMotion(event)) {
            while ((next = xcb_poll_for_event(c)) != nullptr && isMotion(next) &&
                   reinterpret_cast<xcb_motion_notify_event_t*>(next)->state ==
                       reinterpret_cast<xcb_motion_notify_event_t*>(event)->state) {
                std::free(event);
                event = next;
                next = nullptr;
            }
        }
        handleEvent(view, w, event);
        std::free(event);
    }
}

}  // namespace fennomar
