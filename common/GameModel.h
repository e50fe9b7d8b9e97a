#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// The parameters of one game page, filled from the dictionary the script layer sends. Each field is
// read from the key of its own name; numbers (or numeric text) fill the numeric and Boolean fields,
// texts (or numbers, written out) the text fields; a missing or null key leaves its field empty,
// zero or false. Only blockRotation is required.
struct GameModel {
    // The page's orientation lock: 1 landscape, any other value portrait.
    std::int64_t blockRotation = 0;
    std::optional<std::string> gameName;
    // Carried with the model; nothing reads it.
    float floatBoxStyle = 0;
    std::optional<std::string> gameUrl;
    bool webHiddenNavBar = false;
    // Exactly "WKWebView" picks the modern container; anything else the legacy one.
    std::optional<std::string> webViewType;
    std::optional<std::string> key;
    std::optional<std::string> memberToken;

    // None for a value that is not a dictionary, or a dictionary without a usable blockRotation.
    static std::shared_ptr<GameModel> modelWithDictionary(const kit::Value& dictionary);
};
