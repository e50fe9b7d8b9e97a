#pragma once

#include <string>

#include "platform/ui/Button.h"

// Arranging a button's image and title relative to each other through its edge insets.

// Image positions for setImagePosition.
enum ImagePosition : long { ImagePositionLeft = 0, ImagePositionRight = 1, ImagePositionTop = 2, ImagePositionBottom = 3 };

struct ImageTitleInsets {
    kit::EdgeInsets image;
    kit::EdgeInsets title;
    kit::EdgeInsets content;
};

// The insets that put an image of `image` size at `position` relative to a title of `title` size,
// `spacing` apart; none for a position outside 0–3.
std::optional<ImageTitleInsets> imageTitleInsets(long position, double spacing, const kit::Size& image,
                                                 const kit::Size& title);

// On a button with both a current image and a current title: sets them again for the normal state,
// then writes the image, title and content insets for the position. Otherwise leaves it as it was.
void setImagePosition(kit::Button& button, long position, double spacing);

// Sets the image for the state with the title placed by a content-mode value relative to it (5 top,
// 6 bottom, 7 left, 8 right; anything else: no offset), then the title for the state.
void setWithImage(kit::Button& button, const kit::ImagePtr& image, const std::string& title, long titlePosition,
                  double spacing, unsigned state);
