#include "loginrequest.h"

#include <bg/bridge.h>

#include "base/phrases/datamgr.h"

void LoginRequest::needLogin()
{
    if (!bg::CD)
        return;
    const bool topMost = DataMgr::instance()->topMost;
    bg::CD->values->emitSignal("NeedLoginSignal", bg::Value(topMost ? 2 : 1));
}
