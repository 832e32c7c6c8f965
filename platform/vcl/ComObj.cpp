#include "platform/vcl/ComObj.h"

#include <utility>

namespace vcl {

EOleSysError::EOleSysError(std::string Message, int32_t ErrorCode, int HelpContext)
    : EOleError(std::move(Message), HelpContext), FErrorCode(ErrorCode) {}

EOleException::EOleException(std::string Message, int32_t ErrorCode, std::string Source, std::string HelpFile,
                             int HelpContext)
    : EOleSysError(std::move(Message), ErrorCode, HelpContext), FSource(std::move(Source)),
      FHelpFile(std::move(HelpFile)) {}

} // namespace vcl
