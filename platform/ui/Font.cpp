/*
 * Both factories build a new immutable Font on each call and share it by pointer; nothing is
 * cached here.
 */
#include "platform/ui/Font.h"

namespace kit {

std::shared_ptr<const Font> Font::named(std::string name, double size)
{
    return std::make_shared<const Font>(std::move(name), size);
}

std::shared_ptr<const Font> Font::systemFont(double size)
{
    return std::make_shared<const Font>("system-ui", size);
}

}  // namespace kit
