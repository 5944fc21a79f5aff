/* Asks a window's program whether it answers, the way a window manager does (_NET_WM_PING), and
 * prints how long each answer took: the program answers from its event loop, so the time is how
 * long the window would leave a person's click or key waiting.
 *
 * Usage: wm-ping WINDOW-ID INTERVAL-MS
 * One line per ping on standard output, "SECONDS-SINCE-START MILLISECONDS" (or "... timeout" after
 * 30 s without an answer), until standard input is closed or the window goes. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int window_gone = 0;
static int on_error(Display* d, XErrorEvent* e)
{
    (void)d;
    if (e->error_code == BadWindow)
        window_gone = 1;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: wm-ping WINDOW-ID INTERVAL-MS\n");
        return 2;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const double interval = atof(argv[2]) / 1000.0;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "wm-ping: no display\n");
        return 1;
    }
    XSetErrorHandler(on_error);
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    /* The answer goes to the root window for the window manager (Qt sends it for StructureNotify
     * listeners, others for SubstructureNotify): listening there hears it too. */
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    const double start = now();
    for (unsigned long id = 1; !window_gone; ++id) {
        struct pollfd in = {STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP))) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0)
                break;
        }
        XEvent e = {0};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)ping;
        e.xclient.data.l[1] = (long)id; /* stands for the timestamp: the answer carries it back */
        e.xclient.data.l[2] = (long)window;
        const double sent = now();
        XSendEvent(d, window, False, NoEventMask, &e);
        XFlush(d);
        int answered = 0;
        while (!answered && !window_gone && now() - sent < 30.0) {
            while (XPending(d) > 0) {
                XEvent r;
                XNextEvent(d, &r);
                if (r.type == ClientMessage && r.xclient.message_type == protocols &&
                    (Atom)r.xclient.data.l[0] == ping && (unsigned long)r.xclient.data.l[1] == id)
                    answered = 1;
            }
            if (!answered) {
                struct pollfd x = {ConnectionNumber(d), POLLIN, 0};
                poll(&x, 1, 5);
            }
        }
        if (window_gone)
            break;
        if (answered)
            printf("%.3f %.1f\n", sent - start, (now() - sent) * 1000.0);
        else
            printf("%.3f timeout\n", sent - start);
        fflush(stdout);
        const double wait = sent + interval - now();
        if (wait > 0)
            usleep((useconds_t)(wait * 1e6));
    }
    XCloseDisplay(d);
    return 0;
}
