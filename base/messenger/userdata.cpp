#include "userdata.h"

void UserData::registerMetaType()
{
    qRegisterMetaType<UserData>("UserData");
}
