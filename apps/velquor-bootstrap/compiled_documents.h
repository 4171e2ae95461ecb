// The three documents compiled into the bootstrap: the release channel, the root metadata of
// the release repository and the installer inventory. They come from the deployment directory
// the build was configured with (velquor-deploy embed); none is ever read from disk.
#pragma once

#include "kq/base/bytes.h"

namespace kq::bootstrap {

ByteView channel_json();
ByteView bootstrap_root();
ByteView installer_inventory();

}  // namespace kq::bootstrap
