// Planted for the portability check's own test: pipe2 and /proc in a comment are fine,
// the calls below are not.
#include <sys/epoll.h>
int planted() { int fds[2]; return pipe2(fds, 0); }
const char *planted_path = "/proc/self/exe";
