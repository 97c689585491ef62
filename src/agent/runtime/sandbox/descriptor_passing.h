// One descriptor over a connected Unix socket, with one byte of data, as the
// network helper hands its listening socket to the gate.
#pragma once

namespace zarp::agent::sandbox {

// False when the message could not be sent whole.
bool send_descriptor(int socket, int fd);
// The descriptor (close-on-exec), or -1 when the message held no single one.
int receive_descriptor(int socket);

}  // namespace zarp::agent::sandbox
