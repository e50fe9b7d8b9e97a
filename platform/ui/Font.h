#pragma once

#include <memory>
#include <string>

namespace kit {

// A font by name and size in points. Names resolve through fontconfig, which the app's font
// configuration teaches the phone's names ("PingFangSC-Light", the system font) so they land on an
// installed CJK font.
class Font {
public:
    static std::shared_ptr<const Font> named(std::string name, double size);
    static std::shared_ptr<const Font> systemFont(double size);

    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }

    Font(std::string name, double size) : name_(std::move(name)), size_(size) {}

private:
    std::string name_;
    double size_;
};

using FontPtr = std::shared_ptr<const Font>;

}  // namespace kit
