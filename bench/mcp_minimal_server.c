/* The least a tool server can do for the start benchmark: read one line and
 * write a fixed initialize answer of the same shape. */
#include <stdio.h>
#include <string.h>

int main(void) {
  char line[65536];
  if (!fgets(line, sizeof line, stdin)) return 1;
  fputs(
      "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":\"2024-11-05\","
      "\"serverInfo\":{\"name\":\"zarpcalendar\",\"version\":\"0.1.0-beta.2\"}}}\n",
      stdout);
  fflush(stdout);
  while (fgets(line, sizeof line, stdin)) {}
  return 0;
}
