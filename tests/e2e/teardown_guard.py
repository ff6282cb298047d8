# A gdb script: runs the program and stops it, with a report on stderr, when
# WebKit's script engine (JSC::VM) is destroyed inside a call of the program's
# own code. WebKit destroys its idle engines from its own timers, straight
# from the main loop; one torn down between the main loop's dispatch and the
# engine's destructor by a frame of ours is one whose last reference we held.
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


class EngineTeardown(gdb.Breakpoint):
    def stop(self):
        frame = gdb.newest_frame()
        while frame is not None and frame.name() != "g_main_context_dispatch":
            if own_frame(frame):
                torn_down.append(frame.name())
                return True
            frame = frame.older()
        gdb.write("teardown guard: JSC::VM::~VM from the main loop\n", gdb.STDERR)
        return False


EngineTeardown("JSC::VM::~VM")
gdb.execute("run")
if torn_down:
    gdb.write("teardown guard: ERROR: JSC::VM::~VM inside %s\n" % torn_down[0], gdb.STDERR)
    gdb.execute("backtrace 40")
    gdb.execute("kill")
    gdb.execute("quit 1")
