/*
 * Turns a script-layer dictionary into a GameModel, or into nothing when it cannot.
 * modelWithDictionary first settles the two conditions that end in null, being a dictionary and
 * having a readable blockRotation, and only then allocates the model. The helpers share one
 * convention: an empty result stands for a missing, null or unconvertible value, so the caller
 * picks the fallback for each field.
 */
#include "common/GameModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Log.h"

namespace {

const kit::Value* entry(const kit::Value& dictionary, const char* key)
{
    const auto found = dictionary.find(key);
    // A null counts as missing, so callers test one pointer. It points into the dictionary and
    // lasts only as long as that does.
    return found == dictionary.end() || found->is_null() ? nullptr : &*found;
}

std::optional<double> numberOf(const kit::Value& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        // strtod stops at the first character it cannot use, so "12px" gives 12 while "px" and
        // "inf" give none.
        if (end != text.c_str() && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

std::optional<std::string> textOf(const kit::Value& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number())
        return value.dump();
    if (value.is_boolean())
        return std::string(value.get<bool>() ? "1" : "0");
    return std::nullopt;
}

std::optional<std::string> textField(const kit::Value& dictionary, const char* key)
{
    const kit::Value* value = entry(dictionary, key);
    return value ? textOf(*value) : std::nullopt;
}

}  // namespace

std::shared_ptr<GameModel> GameModel::modelWithDictionary(const kit::Value& dictionary)
{
    if (!dictionary.is_object()) {
        kit::log::warn("GameModel: expected a dictionary of game parameters, got {}", dictionary.type_name());
        return nullptr;
    }
    const kit::Value* lock = entry(dictionary, "blockRotation");
    const auto lockNumber = lock ? numberOf(*lock) : std::nullopt;
    if (!lockNumber) {
        kit::log::warn("GameModel: the game parameters have no usable blockRotation");
        return nullptr;
    }
    auto model = std::make_shared<GameModel>();
    // Casting a double beyond the 64-bit range is undefined, so the value is clamped just inside
    // it first; 1.9 becomes 1.
    model->blockRotation = static_cast<std::int64_t>(std::clamp(std::trunc(*lockNumber), -9.2e18, 9.2e18));
    model->gameName = textField(dictionary, "gameName");
    if (const kit::Value* style = entry(dictionary, "floatBoxStyle"))
        model->floatBoxStyle = static_cast<float>(numberOf(*style).value_or(0));
    model->gameUrl = textField(dictionary, "gameUrl");
    // Text goes through numberOf too: "1" gives true, while "0" and "true" give false.
    if (const kit::Value* hidden = entry(dictionary, "webHiddenNavBar"))
        model->webHiddenNavBar = numberOf(*hidden).value_or(0) != 0;
    model->webViewType = textField(dictionary, "webViewType");
    model->key = textField(dictionary, "key");
    model->memberToken = textField(dictionary, "memberToken");
    return model;
}
