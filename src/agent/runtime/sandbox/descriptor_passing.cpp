/*
 * Passes a descriptor between processes as SCM_RIGHTS ancillary data, with sender and receiver
 * building the same frame so their buffer sizes agree.
 */
#include "descriptor_passing.h"

#include <sys/socket.h>

#include <cstring>

namespace zarp::agent::sandbox {

namespace {

// The message frame both ends share: one data byte and room for one descriptor.
struct Frame {
  char byte = 'L';
  iovec part{};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};

  // The message points into this object, so a copied Frame would still use the original's buffers.
  Frame() {
    part = {&byte, 1};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
};

}  // namespace

bool send_descriptor(int socket, int fd) {
  Frame frame;
  cmsghdr* header = CMSG_FIRSTHDR(&frame.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  // With MSG_NOSIGNAL a closed peer gives false instead of SIGPIPE; the caller's own `fd` stays
  // open either way.
  return ::sendmsg(socket, &frame.message, MSG_NOSIGNAL) == 1;
}

int receive_descriptor(int socket) {
  Frame frame;
  // A peer that closed without sending yields 0, which also ends in -1.
  if (::recvmsg(socket, &frame.message, MSG_CMSG_CLOEXEC) != 1) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(&frame.message);
  if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS ||
      header->cmsg_len != CMSG_LEN(sizeof(int)) || (frame.message.msg_flags & MSG_CTRUNC) != 0)
    return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

}  // namespace zarp::agent::sandbox
