// A real CalDAV server for tests and benchmarks: Debian's Radicale on
// 127.0.0.1 with TLS (a throwaway CA), one user with a plain htpasswd entry
// and its collections in a temporary folder. Calendars and events are written
// straight into Radicale's file storage, which it reads on every request.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string>
#include <vector>

#include "test_certificates.h"

namespace zarp::calendar::testing {

class RadicaleServer {
 public:
  // `dns_names`: service hosts the certificate also names, for a connect-to
  // mapping that sends such a host (an iCloud CalDAV host) here.
  RadicaleServer(std::string user, std::string password, const std::vector<std::string>& dns_names = {});
  ~RadicaleServer();
  RadicaleServer(const RadicaleServer&) = delete;
  RadicaleServer& operator=(const RadicaleServer&) = delete;

  // https://127.0.0.1:<port>/
  std::string url() const;
  unsigned short port() const { return port_; }
  const std::filesystem::path& ca_file() const { return certificates_.ca_file; }
  const std::filesystem::path& folder() const { return folder_; }

  // Makes the calendar collection /<user>/<name>/ holding VEVENTs; gives its address.
  std::string add_calendar(const std::string& name, const std::string& title, const std::string& color = "");
  // Writes one resource (a whole VCALENDAR text) into a calendar.
  void put_resource(const std::string& calendar, const std::string& file_name, const std::string& ics);

 private:
  void wait_until_listening();
  std::string user_, password_;
  std::filesystem::path folder_;
  net::testing::TestCertificates certificates_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace zarp::calendar::testing
