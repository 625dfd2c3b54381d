// Counts the images that clients put into windows, as the X server sees the
// requests (the RECORD extension): MIT-SHM ShmPutImage and core PutImage, of
// every client. Prints "ready" once it records; then, for each line read on
// stdin, the counts so far as "SHM CORE"; ends at the end of stdin.
//
//   x11_puts
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/extensions/shmproto.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace {

int ShmMajor = -1;
bool Recording = false;
unsigned long ShmPuts = 0;
unsigned long CorePuts = 0;

void OnRecorded(XPointer, XRecordInterceptData* data) {
  if (data->category == XRecordStartOfData) Recording = true;
  if (data->category == XRecordFromClient && data->data_len > 0) {
    const unsigned char* request = data->data;
    if (request[0] == ShmMajor && request[1] == X_ShmPutImage) ++ShmPuts;
    if (request[0] == X_PutImage) ++CorePuts;
  }
  XRecordFreeData(data);
}

}  // namespace

int main() {
  Display* control = XOpenDisplay(nullptr);
  Display* data = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!control || !data || !XRecordQueryVersion(control, &major, &minor) ||
      !XQueryExtension(control, "MIT-SHM", &ShmMajor, &event, &error)) {
    std::fprintf(stderr, "x11_puts: no display with RECORD and MIT-SHM\n");
    return 1;
  }
  XRecordRange* ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
  ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_PutImage;
  ranges[1]->ext_requests.ext_major.first = ranges[1]->ext_requests.ext_major.last =
      static_cast<unsigned char>(ShmMajor);
  ranges[1]->ext_requests.ext_minor.first = ranges[1]->ext_requests.ext_minor.last = X_ShmPutImage;
  XRecordClientSpec clients = XRecordAllClients;
  const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, ranges, 2);
  XFree(ranges[0]);
  XFree(ranges[1]);
  XSync(control, False);
  if (!context || !XRecordEnableContextAsync(data, context, OnRecorded, nullptr)) {
    std::fprintf(stderr, "x11_puts: cannot record\n");
    return 1;
  }
  while (!Recording) XRecordProcessReplies(data);
  std::printf("ready\n");
  std::fflush(stdout);

  char line[64];
  for (;;) {
    pollfd waits[2] = {{ConnectionNumber(data), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(waits, 2, -1);
    XRecordProcessReplies(data);
    if (waits[1].revents) {
      if (!std::fgets(line, sizeof line, stdin)) break;
      // What the server has handled up to now: a round trip on the control
      // connection lets the data connection catch up first.
      XSync(control, False);
      XRecordProcessReplies(data);
      std::printf("%lu %lu\n", ShmPuts, CorePuts);
      std::fflush(stdout);
    }
  }
  // The recording connection stays busy with its stream; the server ends it
  // with the process.
  XCloseDisplay(control);
  return 0;
}
