#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"
#include "platform/ui/TextInputView.h"

namespace kit {

// React Native's RCTSinglelineTextInputView and RCTMultilineTextInputView: a kit TextInputView inside
// the view's padding and border, styled by the text props TextInput.js sends (font, colour, alignment,
// placeholder and its colour, secureTextEntry, maxLength, editable, caretHidden, selectionColor,
// keyboardType, autoCorrect, selection, autoFocus, clearTextOnFocus, selectTextOnFocus, submitBehavior).
// It tells the script what the user does as TextInput.js reads it: topFocus, topBlur, topEndEditing,
// topChange (with the native event count the script answers with mostRecentEventCount), topKeyPress,
// topSelectionChange (UTF-16 offsets, as JavaScript counts), topSubmitEditing and, for a text area,
// topContentSizeChange; and follows the focus, blur and setTextAndSelection commands. A `text` prop
// that answers an older native change than the latest is not applied, so typing ahead of the script
// is never undone. Main thread only.
class ReactTextInputView : public ReactView {
public:
    static std::shared_ptr<ReactTextInputView> create(int reactTag, std::string viewName, ViewEventSink events);

    std::shared_ptr<TextInputView> field() const { return field_; }
    void focus();
    void blur();
    // setTextAndSelection: the text when given (null keeps it), then the selection (UTF-16 offsets).
    void setTextAndSelection(int eventCount, const Value& text, int start, int end);

    Value description() const override;
    void layoutSubviews() override;

protected:
    void applyProp(const std::string& name, const Value& value) override;
    void propsDidChange() override;
    void didMoveToWindow() override;

private:
    ReactTextInputView(std::string viewName, ViewEventSink events);
    void setUp();
    void send(const char* name, Value body);
    Value selectionBody() const;
    EdgeInsets contentInsets() const;
    void editingChanged(bool editing);
    bool submit();

    ViewEventSink events_;
    std::shared_ptr<TextInputView> field_;
    // How many changes the user made; the script's mostRecentEventCount says which it has seen.
    int nativeEventCount_ = 0;
    int mostRecentEventCount_ = 0;
    std::string submitBehavior_;
    bool autoFocus_ = false;
    bool focusedOnce_ = false;
    bool clearOnFocus_ = false;
    bool selectOnFocus_ = false;
    Size lastContentSize_{-1, -1};
};

}  // namespace kit
