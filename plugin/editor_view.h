// The editor as every format but VST 2.4 opens it: a child window of the host's window
// (an X11 window id on Linux, an HWND on Windows) that shows and edits a PluginCore. Made by
// whichever editor the library links (x11editor/ or editor/). Knob edits reach the host
// through the core's editSink.
#pragma once

#include <cstdint>

#include "plugin/plugin_core.h"

namespace fennomar {

struct EditorView;

// The editor of core, without a window yet; null when it cannot be made. Host's UI thread.
EditorView* createEditorView(PluginCore& core);
// Closes the window, if open, and releases the view. Before the core is released.
void destroyEditorView(EditorView* view);

// Opens the window as a child of parent; a second open without a close replaces the window.
bool openEditorView(EditorView* view, void* parent);
void closeEditorView(EditorView* view);

// Handles the window's pending events and repaints on the calling thread (a host's idle call
// or timer); never waits. While a host keeps calling it, the view's own thread (Linux) leaves
// the events to it.
void idleEditorView(EditorView* view);

// Linux: the file descriptor of the view's server connection while the window is open, for a
// host run loop that calls idleEditorView when it is readable; -1 otherwise (and on Windows).
int editorViewFd(const EditorView* view);

// The window's size in pixels (364 x 104 for this instrument).
void editorViewSize(const PluginCore& core, int32_t* width, int32_t* height);

}  // namespace fennomar
