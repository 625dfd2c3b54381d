"""What /proc says about a process, for the tests and the measure scripts.

  cpu_seconds(pid)   user + system time of all the process's threads so far

CPU time is the sum of /proc/PID/task/*/schedstat (nanoseconds on the CPU):
/proc/PID/schedstat holds only the main thread's, and the clock ticks of
/proc/PID/stat (10 ms) lose the shares of a few hundredths of a per cent that
an idle saver uses.
"""
import os


def cpu_seconds(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended just now
    return total / 1e9
