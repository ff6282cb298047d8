# A gdb script: runs the program and stops it, with a report on stderr, when
# WebKit's script engine (JSC::VM) is destroyed by a release that is not
# WebKit's own. WebKit ends its idle engine from its own timer, a source of its
# own dispatched straight from the main loop; an engine torn down inside a call
# of the program's code, or from a source that is not WebKit's (a GLib idle
# dropping a context the program kept), is one whose last reference we held.
import gdb

gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set breakpoint pending on")
gdb.execute("handle SIGPIPE nostop noprint pass")

torn_down = []


def own_frame(frame):
    # A named frame outside every shared library is the program's own code
    # (the script engine's generated code has no name).
    return frame.name() is not None and gdb.solib_name(frame.pc()) is None


# WebKit's own libraries: its script engine and the web view's.
webkit_libraries = ("libjavascriptcoregtk", "libwebkit2gtk")


def webkit_frame(frame):
    library = gdb.solib_name(frame.pc())
    return library is not None and any(name in library for name in webkit_libraries)


class EngineTeardown(gdb.Breakpoint):
    def stop(self):
        frame = gdb.newest_frame()
        source = None
        while frame is not None and frame.name() != "g_main_context_dispatch":
            if own_frame(frame):
                torn_down.append(frame.name())
                return True
            source = frame
            frame = frame.older()
        if frame is not None and source is not None and not webkit_frame(source):
            # The dispatched source itself is not WebKit's: a release somebody else held.
            torn_down.append("a main loop source of %s" % (gdb.solib_name(source.pc()) or "the program"))
            return True
        gdb.write("teardown guard: JSC::VM::~VM from WebKit's own source in the main loop\n", gdb.STDERR)
        return False


EngineTeardown("JSC::VM::~VM")
gdb.execute("run")
if torn_down:
    gdb.write("teardown guard: ERROR: JSC::VM::~VM inside %s\n" % torn_down[0], gdb.STDERR)
    gdb.execute("backtrace 40")
    gdb.execute("kill")
    gdb.execute("quit 1")
