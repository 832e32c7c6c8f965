#include "platform/vcl/SysUtils.h"

namespace vcl {} // namespace vcl
