#include "platform/script/views/ReactTextInputView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8.h"
#include "platform/foundation/Value.h"
#include "platform/script/uimanager/TextAttributes.h"
#include "platform/script/views/PropValues.h"

namespace kit {
namespace {

using PropValues::prop;

double firstLength(const Value& props, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const auto length = PropValues::number(prop(props, name)))
            return *length;
    return 0;
}

TextInputTraits::Purpose purposeFor(const std::string& keyboardType)
{
    if (keyboardType == "number-pad" || keyboardType == "decimal-pad" || keyboardType == "numeric")
        return TextInputTraits::Purpose::number;
    if (keyboardType == "phone-pad")
        return TextInputTraits::Purpose::phone;
    if (keyboardType == "email-address")
        return TextInputTraits::Purpose::email;
    if (keyboardType == "url")
        return TextInputTraits::Purpose::url;
    return TextInputTraits::Purpose::text;
}

}  // namespace

std::shared_ptr<ReactTextInputView> ReactTextInputView::create(int reactTag, std::string viewName, ViewEventSink events)
{
    std::shared_ptr<ReactTextInputView> view(new ReactTextInputView(std::move(viewName), std::move(events)));
    view->initWithFrame({});
    view->setTag(reactTag);
    view->setUp();
    return view;
}

ReactTextInputView::ReactTextInputView(std::string viewName, ViewEventSink events)
    : ReactView(std::move(viewName))
    , events_(std::move(events))
{
}

void ReactTextInputView::setUp()
{
    field_ = TextInputView::create();
    field_->setMultiline(viewName() == "RCTMultilineTextInputView");
    addSubview(field_);
    std::weak_ptr<ReactTextInputView> weak = std::static_pointer_cast<ReactTextInputView>(shared_from_this());
    field_->onKeyPress = [weak](const std::string& key) {
        if (auto self = weak.lock())
            self->send("topKeyPress", {{"key", key}, {"eventCount", self->nativeEventCount_}});
    };
    field_->onTextChange = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        ++self->nativeEventCount_;
        self->send("topChange", {{"text", self->field_->text()}, {"eventCount", self->nativeEventCount_}});
        if (self->field_->isMultiline()) {
            // A text area grows with what is typed, whether or not the script keeps the value.
            self->send(contentChangedEvent, {{"text", self->field_->text()}});
            const Size size = self->field_->contentSize();
            if (size != self->lastContentSize_) {
                self->lastContentSize_ = size;
                self->send("topContentSizeChange", {{"contentSize", {{"width", size.width}, {"height", size.height}}}});
            }
        }
    };
    field_->onSelectionChange = [weak] {
        if (auto self = weak.lock())
            self->send("topSelectionChange", {{"selection", self->selectionBody()}});
    };
    field_->onReturn = [weak] {
        auto self = weak.lock();
        return self && self->submit();
    };
    field_->onEditingChange = [weak](bool editing) {
        if (auto self = weak.lock())
            self->editingChanged(editing);
    };
}

void ReactTextInputView::send(const char* name, Value body)
{
    body["target"] = reactTag();
    if (events_)
        events_(reactTag(), name, std::move(body));
}

Value ReactTextInputView::selectionBody() const
{
    const auto selection = field_->selection();
    const std::string_view text = field_->text();
    return {{"start", utf8::utf16Length(text.substr(0, selection.start))}, {"end", utf8::utf16Length(text.substr(0, selection.end))}};
}

bool ReactTextInputView::submit()
{
    // A text area adds a line unless it submits; a single line always submits (or does nothing).
    const std::string behavior = !submitBehavior_.empty() ? submitBehavior_ : field_->isMultiline() ? "newline" : "blurAndSubmit";
    if (behavior == "newline")
        return false;
    send("topSubmitEditing", {{"text", field_->text()}, {"eventCount", nativeEventCount_}});
    if (behavior == "blurAndSubmit")
        blur();
    return true;
}

void ReactTextInputView::editingChanged(bool editing)
{
    if (editing) {
        if (clearOnFocus_ && !field_->text().empty()) {
            field_->setText("");
            ++nativeEventCount_;
            send("topChange", {{"text", ""}, {"eventCount", nativeEventCount_}});
        }
        if (selectOnFocus_)
            field_->setSelection({0, field_->text().size()});
        send("topFocus", Value::object());
    } else {
        send("topEndEditing", {{"text", field_->text()}});
        send("topBlur", Value::object());
    }
}

void ReactTextInputView::focus()
{
    if (!field_->becomeFirstResponder())
        log::debug("{} {}: cannot take the keyboard now (not editable or not on screen)", viewName(), reactTag());
}

void ReactTextInputView::blur()
{
    field_->resignFirstResponder();
}

void ReactTextInputView::setTextAndSelection(int eventCount, const Value& text, int start, int end)
{
    // The script's answer to a change the user has typed past is not applied.
    if (eventCount < nativeEventCount_)
        return;
    if (text.is_string() && text.get<std::string>() != field_->text())
        field_->setText(text.get<std::string>());
    if (start >= 0 && end >= 0) {
        const std::string_view all = field_->text();
        field_->setSelection({utf8::offsetOfUtf16(all, static_cast<std::size_t>(start)),
                              utf8::offsetOfUtf16(all, static_cast<std::size_t>(end))});
    }
}

void ReactTextInputView::applyProp(const std::string& name, const Value& value)
{
    if (name == "mostRecentEventCount") {
        mostRecentEventCount_ = static_cast<int>(PropValues::number(value).value_or(0));
    } else if (name == "secureTextEntry") {
        field_->setSecure(PropValues::boolean(value).value_or(false));
    } else if (name == "editable") {
        field_->setEditable(PropValues::boolean(value).value_or(true));
    } else if (name == "maxLength") {
        const auto length = PropValues::number(value);
        field_->setMaxLength(length && *length >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(*length)) : std::nullopt);
    } else if (name == "caretHidden") {
        field_->setCaretHidden(PropValues::boolean(value).value_or(false));
    } else if (name == "selectionColor") {
        if (const auto color = PropValues::color(value)) {
            field_->setCaretColor(*color);
            field_->setSelectionColor(color->withAlpha(color->alpha * 0.3));
        }
    } else if (name == "submitBehavior") {
        submitBehavior_ = PropValues::text(value).value_or("");
    } else if (name == "autoFocus") {
        autoFocus_ = PropValues::boolean(value).value_or(false);
    } else if (name == "clearTextOnFocus") {
        clearOnFocus_ = PropValues::boolean(value).value_or(false);
    } else if (name == "selectTextOnFocus") {
        selectOnFocus_ = PropValues::boolean(value).value_or(false);
    }
}

void ReactTextInputView::propsDidChange()
{
    const Value& all = props();
    field_->setStyle(TextAttributes::spanStyle({}, all));
    AttributedText paragraph;
    TextAttributes::applyParagraphProps(paragraph, all);
    field_->setAlignment(paragraph.alignment);
    field_->setPlaceholder(PropValues::text(prop(all, "placeholder")).value_or(""),
                           PropValues::color(prop(all, "placeholderTextColor")));
    TextInputTraits traits;
    traits.purpose = purposeFor(PropValues::text(prop(all, "keyboardType")).value_or("default"));
    traits.autoCorrect = PropValues::boolean(prop(all, "autoCorrect")).value_or(true);
    field_->setTraits(traits);
    // The script's text, unless the user has typed since the change it answers.
    if (const auto text = PropValues::text(prop(all, "text"));
        text && nativeEventCount_ == mostRecentEventCount_ && *text != field_->text())
        field_->setText(*text);
    if (const Value& selection = prop(all, "selection"); selection.is_object()) {
        const auto start = PropValues::number(prop(selection, "start")), end = PropValues::number(prop(selection, "end"));
        if (start && end && *start >= 0 && *end >= 0)
            setTextAndSelection(nativeEventCount_, Value(), static_cast<int>(*start), static_cast<int>(*end));
    }
    field_->setContentInsets(contentInsets());
}

EdgeInsets ReactTextInputView::contentInsets() const
{
    // Yoga placed the view; its padding and border are room the text keeps clear of.
    const Value& all = props();
    const double padding = firstLength(all, {"padding"});
    const double border = firstLength(all, {"borderWidth"});
    const auto side = [&](std::initializer_list<const char*> paddings, std::initializer_list<const char*> axis,
                          const char* borderName) {
        double value = firstLength(all, paddings);
        if (value == 0)
            value = firstLength(all, axis);
        if (value == 0)
            value = padding;
        const auto sideBorder = PropValues::number(prop(all, borderName));
        return value + sideBorder.value_or(border);
    };
    return {side({"paddingTop"}, {"paddingVertical"}, "borderTopWidth"),
            side({"paddingLeft", "paddingStart"}, {"paddingHorizontal"}, "borderLeftWidth"),
            side({"paddingBottom"}, {"paddingVertical"}, "borderBottomWidth"),
            side({"paddingRight", "paddingEnd"}, {"paddingHorizontal"}, "borderRightWidth")};
}

void ReactTextInputView::layoutSubviews()
{
    ReactView::layoutSubviews();
    field_->setFrame({0, 0, bounds().width(), bounds().height()});
}

void ReactTextInputView::didMoveToWindow()
{
    if (autoFocus_ && !focusedOnce_ && window()) {
        focusedOnce_ = true;
        focus();
    }
}

Value ReactTextInputView::description() const
{
    Value description = ReactView::description();
    // A secret is not shown to whoever drives the app.
    if (!PropValues::boolean(prop(props(), "secureTextEntry")).value_or(false))
        description["text"] = field_->text();
    if (field_->isFirstResponder())
        description["focused"] = true;
    return description;
}

}  // namespace kit
