// publish-content sysfiles: fills the file server's system-file folders from system sets (system_set.h).
// Writes below the content folder:
//   file/wfile/sys3_info/<name>[.x64].json + .json.sig  one answer per file name and architecture
//   file/wfile/sys3_common/<md5>                         every clean copy
//   file/sysfiles2/files/<system key>[.x64]/<md5>        each set's copies under its key
//   file/wfile/def_sys/<version key>/<name>              each set's "default" files, the folder signed
//   file/wfile/common/crfile/<index>                     the index of each set whose key has one; crfile signed
// Every set is read and checked before anything is written; the same sets give the same bytes.
#pragma once

#include "server/publish/rsa_key.h"

#include <cstddef>
#include <string>

namespace tessaro::publish {

struct SysfilesRequest {
    std::string content; // the vendor server's content folder
    std::string input;   // a folder of sets, one per subfolder
};

struct SysfilesResult {
    size_t setCount = 0;
    size_t answerCount = 0;
    size_t copyCount = 0;  // distinct clean copies (sys3_common)
    size_t indexCount = 0;
};

bool PublishSysfiles(const SysfilesRequest& request, const RsaKey& key, SysfilesResult& result, std::string& error);

} // namespace tessaro::publish
