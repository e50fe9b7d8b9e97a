/*
 * Keeps one flag for the process; each scope sets it and its destructor restores the earlier
 * value, so scopes nest.
 */
#include "platform/web/UserGesture.h"

namespace kit {
namespace {

bool handlingUserGesture = false;

}  // namespace

bool isHandlingUserGesture()
{
    return handlingUserGesture;
}

UserGestureScope::UserGestureScope(bool userGesture) : previous_(handlingUserGesture)
{
    handlingUserGesture = userGesture;
}

UserGestureScope::~UserGestureScope()
{
    handlingUserGesture = previous_;
}

}  // namespace kit
