/*
 * Sets up the credential folder beneath the data folder; a failure to find or initialise it
 * becomes the step's status.
 */
#include "zarp/app/setup/credential_folder_step.h"

#include "zarp/credentials/store.h"

namespace zarp::setup {

SetupStep credential_folder_step() {
  return {"credential-folder", [](SetupContext& context) -> Status {
            auto data = ZARP_TRY(context.data_dir());
            return credentials::credential_dir_init(data / kCredentialFolderName);
          }};
}

}  // namespace zarp::setup
