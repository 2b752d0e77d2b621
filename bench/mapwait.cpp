// SPDX-License-Identifier: MIT
// Start-up time and peak memory of a windowed program, seen from the X server.
//
//   mapwait [--idle MS] CAPTION PROGRAM [ARGS...]
//       Starts PROGRAM and waits until a top-level window named CAPTION is mapped. Prints
//       "ms=<start to map> cpu_ms=<CPU time of all its threads at the map> paint_ms=<start to
//       the whole window painted> hwm_kib=<VmHWM> maxrss_kib=<ru_maxrss>", with VmHWM read MS
//       milliseconds (default 500) after the map, then ends the program. paint_ms is -1 if the
//       window was not painted all over by then. The CPU time hardly depends on the machine's
//       other load, so it compares two builds better than the wall time does.
//   mapwait --self
//       Measures this detector's own latency: a child maps a window and sends the time just
//       before XMapWindow; prints "detect_us=<map request to detection>".
//
// The start is taken just before fork. The map is seen as a MapNotify on the root window, so
// no window manager is needed and nothing polls. Every top-level window gets a damage object
// as soon as it is created, before anything can be drawn in it, which reports each time the
// box around all that was drawn in the window grows; the window counts as painted when that
// box covers it, so a first stroke somewhere in it does not count. (Qt paints a window whole
// into its backing store and puts it on the screen in one go.)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

std::string WindowName(Display *dpy, Window w)
{
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
        if (!name.empty())
            return name;
    }
    char *legacy = nullptr;
    if (XFetchName(dpy, w, &legacy) && legacy) {
        name = legacy;
        XFree(legacy);
    }
    return name;
}

// A window may be gone before its damage object is made or its name is read.
int IgnoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// Follows the children of the root: their creation, maps and first damage.
struct Watcher
{
    explicit Watcher(Display *display) : dpy(display) {}

    Display *dpy;
    int damageEvent = -1;
    std::map<Window, long long> painted; // when each window was first painted all over
    Window target = 0;
    long long mapped = -1;

    void Handle(const XEvent &ev, const std::string &caption)
    {
        const long long seen = NowNs();
        if (ev.type == CreateNotify && damageEvent >= 0) {
            XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportBoundingBox);
        } else if (ev.type == MapNotify && target == 0) {
            if (WindowName(dpy, ev.xmap.window) == caption) {
                target = ev.xmap.window;
                mapped = seen;
            }
        } else if (damageEvent >= 0 && ev.type == damageEvent + XDamageNotify) {
            const auto &de = reinterpret_cast<const XDamageNotifyEvent &>(ev);
            if (de.area.x <= 0 && de.area.y <= 0 &&
                de.area.x + de.area.width >= de.geometry.width &&
                de.area.y + de.area.height >= de.geometry.height)
                painted.emplace(de.drawable, seen);
        }
    }

    long long Painted() const
    {
        const auto it = painted.find(target);
        return it == painted.end() ? -1 : it->second;
    }

    // Handles events until the deadline, or until the window is mapped when untilMapped.
    void Run(const std::string &caption, long long deadline, bool untilMapped, pid_t child)
    {
        pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
        for (;;) {
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                Handle(ev, caption);
                if (untilMapped && mapped >= 0)
                    return;
            }
            if (untilMapped && child > 0 && waitpid(child, nullptr, WNOHANG) == child)
                return;
            const long long left = (deadline - NowNs()) / 1000000;
            if (left <= 0)
                return;
            poll(&pfd, 1, static_cast<int>(left < 50 ? left : 50));
        }
    }
};

long ReadStatusKib(pid_t pid, const char *key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Time on CPU so far of all threads of a process, from the scheduler's statistics.
double CpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    long long ns = 0;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        long long run = 0;
        if (in >> run)
            ns += run;
    }
    closedir(dir);
    return ns / 1e6;
}

int SelfTest(Display *dpy)
{
    const std::string caption = "mapwait self";
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Display *own = XOpenDisplay(nullptr);
        if (!own)
            _exit(1);
        const Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 100, 100, 0, 0, 0);
        XStoreName(own, w, caption.c_str());
        XSync(own, False);
        const long long before = NowNs();
        XMapWindow(own, w);
        XFlush(own);
        if (write(fds[1], &before, sizeof before) != sizeof before)
            _exit(1);
        pause();
        _exit(0);
    }
    close(fds[1]);
    Watcher watch(dpy);
    watch.Run(caption, NowNs() + 10000 * 1000000LL, true, pid);
    const long long seen = watch.mapped;
    long long before = 0;
    const bool got = read(fds[0], &before, sizeof before) == sizeof before;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (seen < 0 || !got)
        return 1;
    std::printf("detect_us=%.1f\n", (seen - before) / 1e3);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    int idleMs = 500;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--idle") == 0) {
        idleMs = std::atoi(argv[2]);
        first = 3;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "mapwait: cannot open display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    if (argc > first && std::strcmp(argv[first], "--self") == 0)
        return SelfTest(dpy);
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: mapwait [--idle MS] CAPTION PROGRAM [ARGS...]\n"
                             "       mapwait --self\n");
        return 2;
    }
    const std::string caption = argv[first];

    Watcher watch(dpy);
    int damageError = 0;
    if (!XDamageQueryExtension(dpy, &watch.damageEvent, &damageError))
        watch.damageEvent = -1;

    const long long start = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[first + 1], argv + first + 1);
        _exit(127);
    }
    watch.Run(caption, start + 30000 * 1000000LL, true, pid);
    if (watch.mapped < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "mapwait: no window named \"%s\" was mapped\n", caption.c_str());
        return 1;
    }
    const double cpuMs = CpuMs(pid);
    // The idle: the first paint comes in, and the program settles.
    watch.Run(caption, watch.mapped + idleMs * 1000000LL, false, pid);
    const long hwm = ReadStatusKib(pid, "VmHWM");
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const long long painted = watch.Painted();
    std::printf("ms=%.3f cpu_ms=%.3f paint_ms=%.3f hwm_kib=%ld maxrss_kib=%ld\n",
                (watch.mapped - start) / 1e6, cpuMs, painted < 0 ? -1.0 : (painted - start) / 1e6,
                hwm, usage.ru_maxrss);
    return 0;
}
