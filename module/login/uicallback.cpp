#include "uicallback.h"

namespace cr {

UICallback::~UICallback() = default;

} // namespace cr
