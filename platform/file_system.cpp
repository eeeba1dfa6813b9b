#include "platform/file_system.h"

namespace platform {

namespace {

// Every call as the table's defaults make it: this platform's own.
class SystemFileSystem final : public FileSystem {};

constinit SystemFileSystem systemFiles;

}  // namespace

FileSystem& systemFileSystem() { return systemFiles; }

}  // namespace platform
