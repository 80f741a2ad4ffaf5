#pragma once

// The text input control: one editable string with content-type presets and per-character
// validation, edited in place from the GUI's key events or, where the device has one,
// through the on-screen keyboard; it shows a window of its text in a text component and
// draws the caret and the selection as a mesh on a caret object of its own.

#include <string>

#include "Managed/TalvoEngine.UI/Selectable.h"
#include "Managed/TalvoEngine.UI/UiRebuildRegistry.h"
#include "Managed/TalvoEngine.UI/UiText.h"
#include "Managed/TalvoEngine.UI/VertexHelper.h"
#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/Mesh.h"
#include "Platform/AotRuntime/AotCoroutine.h"

namespace TalvoEngine::UI
{
class LayoutElement;

enum class InputFieldContentType : int32_t
{
    Standard = 0,
    Autocorrected = 1,
    IntegerNumber = 2,
    DecimalNumber = 3,
    Alphanumeric = 4,
    Name = 5,
    EmailAddress = 6,
    Password = 7,
    Pin = 8,
    Custom = 9,
};
AOT_ENUM(InputFieldContentType)

enum class InputFieldInputType : int32_t
{
    Standard = 0,
    AutoCorrect = 1,
    Password = 2,
};
AOT_ENUM(InputFieldInputType)

enum class InputFieldLineType : int32_t
{
    SingleLine = 0,
    MultiLineSubmit = 1,
    MultiLineNewline = 2,
};
AOT_ENUM(InputFieldLineType)

enum class InputFieldCharacterValidation : int32_t
{
    None = 0,
    Integer = 1,
    Decimal = 2,
    Alphanumeric = 3,
    Name = 4,
    EmailAddress = 5,
};
AOT_ENUM(InputFieldCharacterValidation)

enum class EditResult : int32_t
{
    Continue = 0,
    Finish = 1,
};
AOT_ENUM(EditResult)

class EndEditEvent final : public Events::ScriptEvent<System::String*>
{
    AOT_CLASS(EndEditEvent, Events::ScriptEvent<System::String*>)
    EndEditEvent() {}
};

class ValueChangedEvent final : public Events::ScriptEvent<System::String*>
{
    AOT_CLASS(ValueChangedEvent, Events::ScriptEvent<System::String*>)
    ValueChangedEvent() {}
};

// (text, index, character) -> the character to insert, 0 to refuse it. A chain runs every
// entry; the last answer counts.
class ValidateInputCallback final : public aot::DelegateOf<char16_t(System::String*, int32_t, char16_t)>
{
    AOT_CLASS(ValidateInputCallback, aot::DelegateOf<char16_t(System::String*, int32_t, char16_t)>)
    ValidateInputCallback() {}
};

class InputField : public Selectable,
                   public ISelectionUpdateReceiver,
                   public IPointerClickReceiver,
                   public ISubmitReceiver,
                   public IDragBeginReceiver,
                   public IDragReceiver,
                   public IDragEndReceiver,
                   public UiRebuildElement
{
    AOT_CLASS(InputField, Selectable)
    InputField();

    // The name the select-all command of the GUI carries.
    static constexpr const char* kSelectAllCommand = "SelectAll";
    // What a period, an apostrophe and the e-mail specials mean to the validation rules.
    static constexpr char16_t kDecimalSeparator[] = u".";
    static constexpr char16_t kNameApostrophe[] = u"'";
    static constexpr char16_t kEmailSpecials[] = u"!#$%&'*+-/=?^_`{|}~";
    static constexpr const char* kCaretSuffix = " Input Caret";

    // ---- properties
    System::String* get_text() { return m_Text; }
    void set_text(System::String* value);
    bool get_isFocused() { return m_HasFocus; }
    float get_caretBlinkRate() { return m_CaretBlinkRate; }
    void set_caretBlinkRate(float value);
    int32_t get_caretWidth() { return m_CaretWidth; }
    void set_caretWidth(int32_t value);
    Text* get_textComponent() { return m_TextComponent; }
    void set_textComponent(Text* value) { PropertySetter::SetReference(m_TextComponent, value); }
    UiGraphic* get_placeholder() { return m_Placeholder; }
    void set_placeholder(UiGraphic* value) { PropertySetter::SetReference(m_Placeholder, value); }
    Color get_caretColor();
    void set_caretColor(Color value);
    bool get_customCaretColor() { return m_CustomCaretColor; }
    void set_customCaretColor(bool value);
    Color get_selectionColor() { return m_SelectionColor; }
    void set_selectionColor(Color value);
    EndEditEvent* get_onEndEdit() { return m_OnEndEdit; }
    void set_onEndEdit(EndEditEvent* value) { PropertySetter::SetReference(m_OnEndEdit, value); }
    ValueChangedEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(ValueChangedEvent* value) { PropertySetter::SetReference(m_OnValueChanged, value); }
    // Kept for old scripts.
    ValueChangedEvent* get_onValueChange() { return get_onValueChanged(); }
    void set_onValueChange(ValueChangedEvent* value) { set_onValueChanged(value); }
    ValidateInputCallback* get_onValidateInput() { return m_OnValidateInput; }
    void set_onValidateInput(ValidateInputCallback* value) { PropertySetter::SetReference(m_OnValidateInput, value); }
    int32_t get_characterLimit() { return m_CharacterLimit; }
    void set_characterLimit(int32_t value);
    InputFieldContentType get_contentType() { return m_ContentType; }
    void set_contentType(InputFieldContentType value);
    InputFieldLineType get_lineType() { return m_LineType; }
    void set_lineType(InputFieldLineType value);
    InputFieldInputType get_inputType() { return m_InputType; }
    void set_inputType(InputFieldInputType value);
    TouchScreenKeyboardType get_keyboardType() { return m_KeyboardType; }
    void set_keyboardType(TouchScreenKeyboardType value);
    InputFieldCharacterValidation get_characterValidation() { return m_CharacterValidation; }
    void set_characterValidation(InputFieldCharacterValidation value);
    bool get_readOnly() { return m_ReadOnly; }
    void set_readOnly(bool value) { m_ReadOnly = value; }
    bool get_multiLine() { return m_LineType == InputFieldLineType::MultiLineNewline || m_LineType == InputFieldLineType::MultiLineSubmit; }
    char16_t get_asteriskChar() { return m_AsteriskChar; }
    void set_asteriskChar(char16_t value);
    bool get_wasCanceled() { return m_WasCanceled; }
    bool get_shouldHideMobileInput();
    void set_shouldHideMobileInput(bool value) { PropertySetter::SetValue(m_HideMobileInput, value); }
    bool ShouldActivateOnSelect();

    // ---- model
    void EnforceContentType();
    void SetToCustom();
    void SetToCustomIfContentTypeIsNot(std::initializer_list<InputFieldContentType> allowed);
    virtual char16_t Validate(System::String* text, int32_t index, char16_t ch);
    void ClampIndex(int32_t& index);
    void SendValueChanged();
    void SendEndEdit();
    void ForceLabelUpdate() { UpdateLabel(); }
    void SendValueChangedAndUpdateLabel();

    // ---- selection (the composition's length counts in the editing indices)
    int32_t CompositionLength();
    int32_t get_anchorInternal() { return m_SelectionAnchor + CompositionLength(); }
    void set_anchorInternal(int32_t value);
    int32_t get_caretInternal() { return m_CaretIndex + CompositionLength(); }
    void set_caretInternal(int32_t value);
    bool get_hasTextSelection() { return get_anchorInternal() != get_caretInternal(); }
    int32_t get_caretPosition() { return get_caretInternal(); }
    void set_caretPosition(int32_t value);
    int32_t get_selectionAnchorPosition() { return get_anchorInternal(); }
    void set_selectionAnchorPosition(int32_t value);
    int32_t get_selectionFocusPosition() { return get_caretInternal(); }
    void set_selectionFocusPosition(int32_t value);
    static System::String* get_clipboard();
    static void set_clipboard(System::String* value);

    // ---- editing
    static bool InPlaceEditing();
    EditResult KeyPressed(Event* event);
    EditResult ProcessEvent(Event* event) { return KeyPressed(event); }
    void SelectionUpdated(UiEventArgs* eventData) override;
    virtual void Append(System::String* input);
    virtual void Append(char16_t input);
    void Insert(char16_t c);
    void DeleteSelection();
    void Backspace();
    void ForwardDelete();
    System::String* GetSelectedString();
    void SelectAll();
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void MoveLeft(bool shift, bool ctrl);
    void MoveRight(bool shift, bool ctrl);
    void MoveUp(bool shift, bool goToFirstChar);
    void MoveDown(bool shift, bool goToLastChar);
    int32_t FindNextWordStart();
    int32_t FindPrevWordStart();
    bool IsValidChar(char16_t c);

    // ---- text generator queries
    TextGenerator* get_cachedInputTextGenerator();
    int32_t DetermineCharacterLine(int32_t index, TextGenerator* generator);
    static int32_t GetLineStartPosition(TextGenerator* generator, int32_t line);
    static int32_t GetLineEndPosition(TextGenerator* generator, int32_t line);
    int32_t LineUpCharacterPosition(int32_t index, bool goToFirstChar);
    int32_t LineDownCharacterPosition(int32_t index, bool goToLastChar);

    // ---- display
    void UpdateLabel();
    void SetDrawRangeToContainCaret(int32_t caret);
    void MarkGeometryDirty();
    void SetCaretVisible();
    void SetCaretActive();
    aot::Enumerator CaretBlink();
    void UpdateCaretGeometry();
    void SyncCaretTransform();
    void FillCaretMesh(Mesh* mesh);
    void CreateCaretVertices();
    void GenerateCaret(VertexHelper* vh, Vector2 offset);
    void GenerateSelection(VertexHelper* vh, Vector2 offset);
    int32_t GetCharacterIndexFromPosition(Vector2 point);
    int32_t GetUnclampedCharacterLineFromPosition(Vector2 point, TextGenerator* generator);
    Vector2 ScreenToLocal(Vector2 screenPoint);

    // ---- queued element
    void RunRebuildStage(UiRebuildStage stage) override;
    Transform* get_transform() override { return Component::get_transform(); }
    void LayoutRebuildDone() override {}
    void GraphicRebuildDone() override {}
    bool IsGone() override { return UiComponent::IsGone(); }

    // ---- focus, keyboard, pointer
    void ActivateInputField();
    void ActivateNow();
    void DeactivateInputField();
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() { UpdateFrame(); }
    void UpdateFrame();
    void Selected(UiEventArgs* eventData) override;
    void Deselected(UiEventArgs* eventData) override;
    void PointerPressed(PointerEventArgs* eventData) override;
    void PointerClicked(PointerEventArgs* eventData) override;
    void Submitted(UiEventArgs* eventData) override;
    void DragBegan(PointerEventArgs* eventData) override;
    void Dragged(PointerEventArgs* eventData) override;
    void DragEnded(PointerEventArgs* eventData) override;
    void ApplyStateTransition(SelectionState state, bool instant) override;
    bool MayDrag(PointerEventArgs* eventData);
    aot::Enumerator DragOutsideRect(PointerEventArgs* eventData);

    // Serialized.
    Text* m_TextComponent;
    UiGraphic* m_Placeholder;
    InputFieldContentType m_ContentType;
    InputFieldInputType m_InputType;
    char16_t m_AsteriskChar;
    TouchScreenKeyboardType m_KeyboardType;
    InputFieldLineType m_LineType;
    bool m_HideMobileInput;
    InputFieldCharacterValidation m_CharacterValidation;
    int32_t m_CharacterLimit;
    EndEditEvent* m_OnEndEdit;
    ValueChangedEvent* m_OnValueChanged;
    ValidateInputCallback* m_OnValidateInput;
    Color m_CaretColor;
    bool m_CustomCaretColor;
    Color m_SelectionColor;
    System::String* m_Text;
    float m_CaretBlinkRate;
    int32_t m_CaretWidth;
    bool m_ReadOnly;
    // Run time.
    TouchScreenKeyboard* m_TouchKeyboard;
    int32_t m_SelectionAnchor;
    int32_t m_CaretIndex;
    int32_t m_DrawStart;
    int32_t m_DrawEnd;
    TextGenerator* m_InputTextGenerator;
    RectTransform* m_CaretRectTransform;
    CanvasRenderer* m_CaretRenderer;
    Mesh* m_CaretMesh;
    aot::Array<UIVertex>* m_CaretVertices;
    bool m_CaretVisible;
    System::Collections::IEnumerator* m_BlinkRoutine;
    float m_BlinkStartTime;
    bool m_InLabelUpdate;
    bool m_HasFocus;
    bool m_ActivatePending;
    bool m_Dragging;
    bool m_DragOutside;
    System::Collections::IEnumerator* m_DragRoutine;
    System::String* m_TextBeforeEdit;
    bool m_WasCanceled;
    bool m_FocusTransitionDone;
    Event* m_EventBuffer;
    // The callbacks handed to the text component, kept so they can be taken back.
    UiGraphic::Callback* m_GeometryCallback;
    UiGraphic::Callback* m_LabelCallback;

    // What delimits a word for the word moves.
    static constexpr char16_t kWordSeparators[6] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};

private:
    std::u16string Text16();
    void SetText16(const std::u16string& value);
    char16_t Check(const std::u16string& text, int32_t index, char16_t ch);
    bool CtrlHeld(int32_t modifiers);
    void CopyToClipboard();
};
} // namespace TalvoEngine::UI
