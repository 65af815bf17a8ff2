// SPDX-License-Identifier: GPL-3.0-or-later
/* The lower floor of the start-up benchmark: a bare Xlib window of the
 * calculator's size that draws one string, and ends on the window manager's
 * close request. */

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <string.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "floor_x11: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes;
    /* No background: the first pixels come from the client, as with Qt. */
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, 566, 209, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    XStoreName(display, window, "floor_x11");
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapWindow(display, window);

    GC gc = XCreateGC(display, window, 0, NULL);
    const char* text = "Zahl 1";
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            XSetForeground(display, gc, WhitePixel(display, screen));
            XFillRectangle(display, window, gc, 0, 0, 566, 209);
            XSetForeground(display, gc, BlackPixel(display, screen));
            XDrawString(display, window, gc, 104, 40, text, (int)strlen(text));
            XFlush(display);
        } else if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == deleteWindow) {
            break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
