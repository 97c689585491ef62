/*
 * Makes a short-lived test CA and a server certificate signed by it, by running the openssl
 * command line tool through the shell. The subject names are written to a file first, because the
 * signing step reads them from there.
 */
#include "test_certificates.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zarp::net::testing {

TestCertificates make_test_certificates(const std::filesystem::path& folder,
                                        const std::vector<std::string>& dns_names) {
  std::filesystem::create_directories(folder);
  std::string names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
  for (const auto& name : dns_names) names += ",DNS:" + name;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl opens it.
  std::ofstream(folder / "ext.cnf") << names << "\n";
  TestCertificates c{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  // The && chain stops at the first failing step and passes its status to the check below.
  const std::string script = "cd '" + folder.string() +
                             "' && "
                             "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                             "-subj /CN=zarp-test-ca -keyout ca.key -out ca.pem && "
                             "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 "
                             "-keyout server.key -out server.csr && "
                             "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                             "-extfile ext.cnf -out server.pem";
  if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("openssl could not make the test certificates");
  return c;
}

}  // namespace zarp::net::testing
