/*
 * Declares a text field's editing state and the operations on it. The caret and the selection
 * anchor are two indices into one text, so moving, selecting and deleting all come down to
 * changing those numbers and the string they point into. Input arrives as a key event, as a
 * TextEditOp, or as a point for the mouse methods. The key table is static and shared by the
 * editors, while text, indices, scroll offset and backup belong to each instance.
 */
#pragma once

// The editing model behind the immediate-mode text fields: text, cursor and selection
// anchor, the scroll offset that keeps the cursor visible, focus, the editing operations
// and the key bindings that reach them.

#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/Input.h"

namespace TalvoEngine
{
// Only the first value is written out; the rest count up from it, so SelectLeft is 18, Delete is
// 36 and SelectNone is 45. A new entry in the middle renumbers everything after it, which matters
// wherever an operation is held as a plain int32_t, so add new ones at the end.
enum class TextEditOp : int32_t
{
    MoveLeft = 0,
    MoveRight,
    MoveUp,
    MoveDown,
    MoveLineStart,
    MoveLineEnd,
    MoveTextStart,
    MoveTextEnd,
    MovePageUp,
    MovePageDown,
    MoveGraphicalLineStart,
    MoveGraphicalLineEnd,
    MoveWordLeft,
    MoveWordRight,
    MoveParagraphForward,
    MoveParagraphBackward,
    MoveToStartOfNextWord,
    MoveToEndOfPreviousWord,
    SelectLeft,
    SelectRight,
    SelectUp,
    SelectDown,
    SelectTextStart,
    SelectTextEnd,
    SelectPageUp,
    SelectPageDown,
    ExpandSelectGraphicalLineStart,
    ExpandSelectGraphicalLineEnd,
    SelectGraphicalLineStart,
    SelectGraphicalLineEnd,
    SelectWordLeft,
    SelectWordRight,
    SelectToEndOfPreviousWord,
    SelectToStartOfNextWord,
    SelectParagraphBackward,
    SelectParagraphForward,
    Delete,
    Backspace,
    DeleteWordBack,
    DeleteWordForward,
    DeleteLineBack,
    Cut,
    Copy,
    Paste,
    SelectAll,
    SelectNone,
};
AOT_ENUM(TextEditOp)

// Marks a text field of the UI assembly with its line counts; no behaviour in the player.
class TextLinesAttribute final : public System::Attribute
{
    AOT_CLASS(TextLinesAttribute, System::Attribute)
    TextLinesAttribute(int32_t minLines, int32_t maxLines) : minLines(minLines), maxLines(maxLines) {}
    // Both counts are stored exactly as given; the constructor does not compare them or limit
    // their range.
    int32_t minLines;
    int32_t maxLines;
};

class TextEditor final : public System::Object
{
    AOT_CLASS(TextEditor, System::Object)
    TextEditor();

    System::String* get_text();
    void set_text(System::String* value);
    // Returns a copy of the rectangle, so changing the result does not move the field; a new
    // rectangle has to go through set_position.
    Rect get_position() { return m_Position; }
    void set_position(Rect value);
    int32_t get_cursorIndex() { return m_CursorIndex; }
    void set_cursorIndex(int32_t value);
    int32_t get_selectIndex() { return m_SelectIndex; }
    void set_selectIndex(int32_t value);
    // The two indices carry no order: cursor 2 with anchor 5 is as much a selection as cursor 5
    // with anchor 2. Code that needs the start of the range must take the smaller one.
    bool get_hasSelection() { return m_CursorIndex != m_SelectIndex; }
    System::String* get_SelectedText();

    void OnFocus();
    void OnLostFocus();
    void DetectFocusChange();
    void UpdateScrollOffset();
    void UpdateScrollOffsetIfNeeded();
    void SaveBackup();

    // Movement.
    void MoveLeft();
    void MoveRight();
    void MoveUp();
    void MoveDown();
    void MoveLineStart();
    void MoveLineEnd();
    void MoveTextStart();
    void MoveTextEnd();
    void MoveGraphicalLineStart();
    void MoveGraphicalLineEnd();
    void MoveWordLeft();
    void MoveWordRight();
    void MoveParagraphForward();
    void MoveParagraphBackward();
    void MoveToStartOfNextWord();
    void MoveToEndOfPreviousWord();
    void MoveCursorToPosition(Vector2 cursorPosition);
    void SelectToPosition(Vector2 cursorPosition);
    void MouseDragSelectsWholeWords(bool on);
    // Stores the byte without interpreting or checking it; the call changes neither the cursor nor
    // the selection.
    void DblClickSnap(uint8_t snapping) { dragSnap = snapping; }

    // Selection.
    void SelectLeft();
    void SelectRight();
    void SelectUp();
    void SelectDown();
    void SelectTextStart();
    void SelectTextEnd();
    void SelectGraphicalLineStart();
    void SelectGraphicalLineEnd();
    void ExpandSelectGraphicalLineStart();
    void ExpandSelectGraphicalLineEnd();
    void SelectWordLeft();
    void SelectWordRight();
    void SelectToEndOfPreviousWord();
    void SelectToStartOfNextWord();
    void SelectParagraphBackward();
    void SelectParagraphForward();
    void SelectAll();
    void SelectNone();
    void SelectCurrentWord();
    void SelectCurrentParagraph();

    // Editing; each says whether the text changed.
    bool DeleteSelection();
    void ReplaceSelection(System::String* replace);
    // Takes one 16-bit unit. A character beyond U+FFFF needs two of them, for example 0xD83D and
    // 0xDE00 for U+1F600.
    void Insert(uint16_t c);
    bool Delete();
    bool Backspace();
    bool DeleteWordBack();
    bool DeleteWordForward();
    bool DeleteLineBack();
    void Copy();
    bool Cut();
    bool Paste();

    // Keys.
    bool HandleKeyEvent(Event* e);
    bool PerformOperation(TextEditOp operation);

    // Draws the field with its cursor and selection (repaint only).
    void DrawCursor(System::String* newText);

    // The word rules, also used by the selection operations.
    static int32_t ClassifyChar(uint16_t c);
    int32_t FindNextSeperator(int32_t startPos);
    int32_t FindPrevSeperator(int32_t startPos);
    int32_t FindStartOfNextWord(int32_t p);
    int32_t FindEndOfPreviousWord(int32_t p);
    int32_t FindEndOfClassification(int32_t p, int32_t dir);
    // Static, so it depends on its argument alone and not on any editor's multiline flag.
    static System::String* ReplaceNewlinesWithSpaces(System::String* value);

    TouchScreenKeyboard* keyboardOnScreen;
    int32_t controlID;
    GUIStyle* style;
    bool multiline;
    bool keepHorizontalPosition;
    bool isPassword;
    bool hasFocus;
    Vector2 scrollOffset;
    GUIContent* m_Content;
    Rect m_Position;
    // The caret, and the moving end of a selection. When it equals m_SelectIndex nothing is
    // selected, so an operation that should leave a bare caret has to set both.
    int32_t m_CursorIndex;
    int32_t m_SelectIndex;
    bool m_RevealCursor;
    Vector2 graphicalCursorPos;
    Vector2 graphicalSelectCursorPos;
    bool m_MouseDragSelectsWholeWords;
    int32_t m_DblClickInitPos;
    uint8_t dragSnap;
    bool m_bJustSelected;
    int32_t m_iAltCursorPos;
    // The text is kept together with both indices, because a string alone could not bring back the
    // caret or the selection.
    System::String* oldText;
    int32_t oldPos;
    int32_t oldSelectPos;

    // One table for the whole class. The int32_t values have the same width as TextEditOp, so an
    // operation fits without loss, and lookups rest on how Event compares and hashes.
    static System::Collections::Generic::Dictionary<Event*, int32_t>* s_Keyactions;

private:
    int32_t Length();
    uint16_t CharAt(int32_t index);
    int32_t ClampIndex(int32_t index);
    void SetBoth(int32_t index);
    void ClearCursorPos();
    void UpdateGraphicalPositions();
    int32_t GetGraphicalLineStart(int32_t p);
    int32_t GetGraphicalLineEnd(int32_t p);
    int32_t IndexOfNewline(int32_t from);
    int32_t LastIndexOfNewline(int32_t from);
    static void MapKey(const char* key, TextEditOp action);
    static void InitKeyActions();
};
} // namespace TalvoEngine
