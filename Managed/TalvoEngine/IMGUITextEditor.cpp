#include "Managed/TalvoEngine/IMGUITextEditor.h"

#include <algorithm>
#include <string>

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/Unicode/UnicodeText.h"

namespace TalvoEngine
{
namespace
{
std::u16string Units(System::String* s)
{
    return s != nullptr ? std::u16string(s->Chars(), static_cast<size_t>(s->Length())) : std::u16string();
}

System::String* Managed(const std::u16string& units)
{
    return System::String::NewUTF16(units.data(), static_cast<int32_t>(units.size()));
}

// The class library's white-space and letter-or-digit tests, by UTF-16 unit: Unicode's
// (Platform/Unicode), so a surrogate is neither.
bool IsWhiteSpace(uint16_t c)
{
    return unicode::IsWhiteSpace(c);
}

bool IsLetterOrDigit(uint16_t c)
{
    return unicode::IsLetterOrDigit(c);
}

bool IsWordChar(uint16_t c)
{
    return IsLetterOrDigit(c) || c == '\'';
}

Event* CurrentEvent()
{
    return Event::get_current();
}
} // namespace

System::Collections::Generic::Dictionary<Event*, int32_t>* TextEditor::s_Keyactions = nullptr;

TextEditor::TextEditor()
    : keyboardOnScreen(nullptr), controlID(0), style(GUIStyle::get_none()), multiline(false),
      keepHorizontalPosition(false), isPassword(false), hasFocus(false), scrollOffset(0.0f, 0.0f),
      m_Content(aot::New<GUIContent>()), m_Position(0.0f, 0.0f, 0.0f, 0.0f), m_CursorIndex(0), m_SelectIndex(0),
      m_RevealCursor(false), graphicalCursorPos(0.0f, 0.0f), graphicalSelectCursorPos(0.0f, 0.0f),
      m_MouseDragSelectsWholeWords(false), m_DblClickInitPos(0), dragSnap(0), m_bJustSelected(false),
      m_iAltCursorPos(-1), oldText(nullptr), oldPos(0), oldSelectPos(0)
{
}

// ---- model ------------------------------------------------------------------------------------

int32_t TextEditor::Length()
{
    System::String* t = m_Content->get_text();
    return t != nullptr ? t->Length() : 0;
}

uint16_t TextEditor::CharAt(int32_t index)
{
    System::String* t = m_Content->get_text();
    if (t == nullptr || index < 0 || index >= t->Length())
        return 0;
    return t->Chars()[index];
}

int32_t TextEditor::ClampIndex(int32_t index)
{
    return std::clamp(index, 0, Length());
}

System::String* TextEditor::get_text()
{
    System::String* t = m_Content->get_text();
    return t != nullptr ? t : System::String::Empty();
}

void TextEditor::set_text(System::String* value)
{
    m_Content->set_text(value != nullptr ? value : System::String::Empty());
    m_CursorIndex = ClampIndex(m_CursorIndex);
    m_SelectIndex = ClampIndex(m_SelectIndex);
}

void TextEditor::set_position(Rect value)
{
    if (m_Position.m_XMin == value.m_XMin && m_Position.m_YMin == value.m_YMin && m_Position.m_Width == value.m_Width &&
        m_Position.m_Height == value.m_Height)
        return;
    m_Position = value;
    UpdateScrollOffset();
}

void TextEditor::set_cursorIndex(int32_t value)
{
    const int32_t old = m_CursorIndex;
    m_CursorIndex = ClampIndex(value);
    if (m_CursorIndex != old)
        m_RevealCursor = true;
}

void TextEditor::set_selectIndex(int32_t value)
{
    m_SelectIndex = ClampIndex(value);
}

void TextEditor::SetBoth(int32_t index)
{
    set_cursorIndex(index);
    m_SelectIndex = m_CursorIndex;
}

void TextEditor::ClearCursorPos()
{
    keepHorizontalPosition = false;
    m_iAltCursorPos = -1;
}

System::String* TextEditor::get_SelectedText()
{
    const int32_t lo = std::min(m_CursorIndex, m_SelectIndex);
    const int32_t hi = std::max(m_CursorIndex, m_SelectIndex);
    const std::u16string t = Units(m_Content->get_text());
    return Managed(t.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
}

void TextEditor::SaveBackup()
{
    oldText = get_text();
    oldPos = m_CursorIndex;
    oldSelectPos = m_SelectIndex;
}

// ---- focus and scrolling --------------------------------------------------------------------------

void TextEditor::OnFocus()
{
    if (multiline)
        m_CursorIndex = m_SelectIndex = 0;
    else
        SelectAll();
    hasFocus = true;
}

void TextEditor::OnLostFocus()
{
    hasFocus = false;
    scrollOffset = Vector2(0.0f, 0.0f);
}

void TextEditor::DetectFocusChange()
{
    const bool isKeyboardControl = GUIUtility::get_keyboardControl() == controlID;
    if (hasFocus && !isKeyboardControl)
        OnLostFocus();
    else if (!hasFocus && isKeyboardControl)
        OnFocus();
}

void TextEditor::UpdateScrollOffsetIfNeeded()
{
    Event* e = CurrentEvent();
    const EventType type = e != nullptr ? e->get_type() : EventType::Ignore;
    if (type != EventType::Repaint && type != EventType::Layout)
        UpdateScrollOffset();
}

void TextEditor::UpdateScrollOffset()
{
    GUIStyle* s = aot::Checked(style);
    RectOffset* padding = s->get_padding();
    const Rect r(m_Position.m_XMin + static_cast<float>(padding->get_left()),
                 m_Position.m_YMin + static_cast<float>(padding->get_top()),
                 m_Position.m_Width - static_cast<float>(padding->get_horizontal()),
                 m_Position.m_Height - static_cast<float>(padding->get_vertical()));
    const float w = s->CalcSize(m_Content).x;
    const float h = s->CalcHeight(m_Content, m_Position.m_Width);
    const float lineHeight = s->get_lineHeight();
    graphicalCursorPos =
        s->GetCursorPixelPosition(Rect(0.0f, 0.0f, m_Position.m_Width, m_Position.m_Height), m_Content, m_CursorIndex);
    if (w < m_Position.m_Width)
        scrollOffset.x = 0.0f;
    else if (m_RevealCursor)
    {
        if (graphicalCursorPos.x + 1.0f > scrollOffset.x + r.m_Width)
            scrollOffset.x = graphicalCursorPos.x - r.m_Width;
        if (graphicalCursorPos.x < scrollOffset.x + static_cast<float>(padding->get_left()))
            scrollOffset.x = graphicalCursorPos.x - static_cast<float>(padding->get_left());
    }
    if (h < r.m_Height)
        scrollOffset.y = 0.0f;
    else if (m_RevealCursor)
    {
        if (graphicalCursorPos.y + lineHeight > scrollOffset.y + r.m_Height + static_cast<float>(padding->get_top()))
            scrollOffset.y = graphicalCursorPos.y - r.m_Height - static_cast<float>(padding->get_top()) + lineHeight;
        if (graphicalCursorPos.y < scrollOffset.y + static_cast<float>(padding->get_top()))
            scrollOffset.y = graphicalCursorPos.y - static_cast<float>(padding->get_top());
    }
    if (scrollOffset.y > 0.0f && r.m_Height > h - scrollOffset.y)
        scrollOffset.y = h - r.m_Height - static_cast<float>(padding->get_top()) - static_cast<float>(padding->get_bottom());
    scrollOffset.y = std::max(scrollOffset.y, 0.0f);
    m_RevealCursor = false;
}

void TextEditor::UpdateGraphicalPositions()
{
    GUIStyle* s = aot::Checked(style);
    graphicalCursorPos = s->GetCursorPixelPosition(m_Position, m_Content, m_CursorIndex);
    graphicalSelectCursorPos = s->GetCursorPixelPosition(m_Position, m_Content, m_SelectIndex);
}

int32_t TextEditor::GetGraphicalLineStart(int32_t p)
{
    GUIStyle* s = aot::Checked(style);
    const Vector2 point = s->GetCursorPixelPosition(m_Position, m_Content, p);
    return s->GetCursorStringIndex(m_Position, m_Content, Vector2(0.0f, point.y));
}

int32_t TextEditor::GetGraphicalLineEnd(int32_t p)
{
    GUIStyle* s = aot::Checked(style);
    const Vector2 point = s->GetCursorPixelPosition(m_Position, m_Content, p);
    return s->GetCursorStringIndex(m_Position, m_Content, Vector2(point.x + 5000.0f, point.y));
}

int32_t TextEditor::IndexOfNewline(int32_t from)
{
    const int32_t n = Length();
    for (int32_t i = std::max(from, 0); i < n; ++i)
    {
        if (CharAt(i) == '\n')
            return i;
    }
    return n;
}

int32_t TextEditor::LastIndexOfNewline(int32_t from)
{
    for (int32_t i = std::min(from, Length() - 1); i >= 0; --i)
    {
        if (CharAt(i) == '\n')
            return i;
    }
    return -1;
}

// ---- movement ---------------------------------------------------------------------------------

void TextEditor::MoveLeft()
{
    if (m_CursorIndex == m_SelectIndex)
        SetBoth(m_CursorIndex - 1);
    else
        SetBoth(std::min(m_CursorIndex, m_SelectIndex));
    ClearCursorPos();
}

void TextEditor::MoveRight()
{
    ClearCursorPos();
    if (m_CursorIndex == m_SelectIndex)
    {
        SetBoth(m_CursorIndex + 1);
        DetectFocusChange();
    }
    else
        SetBoth(std::max(m_CursorIndex, m_SelectIndex));
}

void TextEditor::MoveUp()
{
    SetBoth(std::max(m_CursorIndex, m_SelectIndex));
    UpdateGraphicalPositions();
    graphicalCursorPos.y -= 1.0f;
    SetBoth(aot::Checked(style)->GetCursorStringIndex(m_Position, m_Content, graphicalCursorPos));
    if (m_CursorIndex <= 0)
        ClearCursorPos();
}

void TextEditor::MoveDown()
{
    SetBoth(std::min(m_CursorIndex, m_SelectIndex));
    UpdateGraphicalPositions();
    graphicalCursorPos.y += aot::Checked(style)->get_lineHeight() + 5.0f;
    SetBoth(aot::Checked(style)->GetCursorStringIndex(m_Position, m_Content, graphicalCursorPos));
    if (m_CursorIndex == Length())
        ClearCursorPos();
}

void TextEditor::MoveLineStart()
{
    const int32_t p = std::min(m_CursorIndex, m_SelectIndex);
    SetBoth(LastIndexOfNewline(p - 1) + 1);
}

void TextEditor::MoveLineEnd()
{
    SetBoth(IndexOfNewline(std::max(m_CursorIndex, m_SelectIndex)));
}

void TextEditor::MoveTextStart()
{
    SetBoth(0);
}

void TextEditor::MoveTextEnd()
{
    SetBoth(Length());
}

void TextEditor::MoveGraphicalLineStart()
{
    SetBoth(GetGraphicalLineStart(std::min(m_CursorIndex, m_SelectIndex)));
}

void TextEditor::MoveGraphicalLineEnd()
{
    SetBoth(GetGraphicalLineEnd(std::max(m_CursorIndex, m_SelectIndex)));
}

void TextEditor::MoveWordLeft()
{
    SetBoth(FindPrevSeperator(std::min(m_CursorIndex, m_SelectIndex)));
}

void TextEditor::MoveWordRight()
{
    SetBoth(FindNextSeperator(std::max(m_CursorIndex, m_SelectIndex)));
    ClearCursorPos();
}

void TextEditor::MoveParagraphForward()
{
    set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
    if (m_CursorIndex < Length())
        SetBoth(IndexOfNewline(m_CursorIndex + 1));
}

void TextEditor::MoveParagraphBackward()
{
    set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
    if (m_CursorIndex > 1)
        SetBoth(LastIndexOfNewline(m_CursorIndex - 2) + 1);
    else
        SetBoth(0);
}

void TextEditor::MoveToStartOfNextWord()
{
    ClearCursorPos();
    if (m_CursorIndex != m_SelectIndex)
    {
        MoveRight();
        return;
    }
    SetBoth(FindStartOfNextWord(m_CursorIndex));
}

void TextEditor::MoveToEndOfPreviousWord()
{
    ClearCursorPos();
    if (m_CursorIndex != m_SelectIndex)
    {
        MoveLeft();
        return;
    }
    SetBoth(FindEndOfPreviousWord(m_CursorIndex));
}

void TextEditor::MoveCursorToPosition(Vector2 cursorPosition)
{
    GUIStyle* s = aot::Checked(style);
    const Vector2 point(cursorPosition.x + scrollOffset.x, cursorPosition.y + scrollOffset.y);
    set_selectIndex(s->GetCursorStringIndex(m_Position, m_Content, point));
    Event* e = CurrentEvent();
    if (e == nullptr || !e->get_shift())
        set_cursorIndex(m_SelectIndex);
    DetectFocusChange();
}

void TextEditor::MouseDragSelectsWholeWords(bool on)
{
    m_MouseDragSelectsWholeWords = on;
    m_DblClickInitPos = m_CursorIndex;
}

void TextEditor::SelectToPosition(Vector2 cursorPosition)
{
    GUIStyle* s = aot::Checked(style);
    const Vector2 point(cursorPosition.x + scrollOffset.x, cursorPosition.y + scrollOffset.y);
    int32_t i = s->GetCursorStringIndex(m_Position, m_Content, point);
    if (!m_MouseDragSelectsWholeWords)
    {
        set_cursorIndex(i);
        return;
    }
    const int32_t n = Length();
    if (dragSnap == 0)
    {
        if (i >= m_DblClickInitPos)
        {
            i = std::min(i, n - 1);
            set_cursorIndex(FindEndOfClassification(i, 1));
            set_selectIndex(FindEndOfClassification(m_DblClickInitPos - 1, -1));
        }
        else
        {
            set_cursorIndex(FindEndOfClassification(i, -1));
            set_selectIndex(FindEndOfClassification(m_DblClickInitPos, 1));
        }
        return;
    }
    if (i >= m_DblClickInitPos)
    {
        set_cursorIndex(i < n ? IndexOfNewline(i) : n);
        set_selectIndex(LastIndexOfNewline(std::max(0, m_DblClickInitPos - 2)) + 1);
    }
    else
    {
        set_cursorIndex(i < 1 ? 0 : LastIndexOfNewline(std::max(0, i - 2)) + 1);
        // Searching from the end of the text starts at its last character.
        set_selectIndex(LastIndexOfNewline(std::min(m_DblClickInitPos, n - 1)));
    }
}

// ---- word rules -------------------------------------------------------------------------------

int32_t TextEditor::ClassifyChar(uint16_t c)
{
    if (IsWhiteSpace(c))
        return 3;
    if (IsWordChar(c))
        return 0;
    return 1;
}

int32_t TextEditor::FindNextSeperator(int32_t p)
{
    const int32_t n = Length();
    p = std::max(p, 0);
    while (p < n && !IsWordChar(CharAt(p)))
        ++p;
    while (p < n && IsWordChar(CharAt(p)))
        ++p;
    return p;
}

int32_t TextEditor::FindPrevSeperator(int32_t p)
{
    if (p <= 0)
        return 0;
    int32_t i = std::min(p, Length()) - 1;
    while (i >= 1 && !IsWordChar(CharAt(i)))
        --i;
    while (i >= 0 && IsWordChar(CharAt(i)))
        --i;
    return i + 1;
}

int32_t TextEditor::FindStartOfNextWord(int32_t p)
{
    const int32_t n = Length();
    if (p >= n)
        return n;
    p = std::max(p, 0);
    const uint16_t c = CharAt(p);
    const int32_t cls = ClassifyChar(c);
    if (cls == 3)
    {
        if (c == 9 || c == 10)
            return p + 1;
    }
    else
    {
        while (p < n && ClassifyChar(CharAt(p)) == cls)
            ++p;
    }
    if (p == n)
        return n;
    if (CharAt(p) != ' ')
        return p;
    while (p < n && IsWhiteSpace(CharAt(p)))
        ++p;
    return p;
}

int32_t TextEditor::FindEndOfPreviousWord(int32_t p)
{
    if (p <= 0)
        return 0;
    int32_t i = std::min(p, Length()) - 1;
    while (i >= 1 && CharAt(i) == ' ')
        --i;
    if (IsWhiteSpace(CharAt(i)))
        return i;
    const int32_t cls = ClassifyChar(CharAt(i));
    while (i >= 1 && ClassifyChar(CharAt(i - 1)) == cls)
        --i;
    return i;
}

int32_t TextEditor::FindEndOfClassification(int32_t p, int32_t dir)
{
    const int32_t n = Length();
    if (p < 0 || p >= n)
        return p;
    const int32_t cls = ClassifyChar(CharAt(p));
    for (;;)
    {
        p += dir;
        if (p < 0)
            return 0;
        if (p >= n)
            return n;
        if (ClassifyChar(CharAt(p)) != cls)
            return dir == 1 ? p : p + 1;
    }
}

// ---- selection ----------------------------------------------------------------------------------

void TextEditor::SelectLeft()
{
    if (m_bJustSelected && m_CursorIndex > m_SelectIndex)
        std::swap(m_CursorIndex, m_SelectIndex);
    m_bJustSelected = false;
    set_cursorIndex(m_CursorIndex - 1);
}

void TextEditor::SelectRight()
{
    if (m_bJustSelected && m_CursorIndex < m_SelectIndex)
        std::swap(m_CursorIndex, m_SelectIndex);
    m_bJustSelected = false;
    set_cursorIndex(m_CursorIndex + 1);
}

void TextEditor::SelectUp()
{
    UpdateGraphicalPositions();
    graphicalCursorPos.y -= 1.0f;
    set_cursorIndex(aot::Checked(style)->GetCursorStringIndex(m_Position, m_Content, graphicalCursorPos));
}

void TextEditor::SelectDown()
{
    UpdateGraphicalPositions();
    graphicalCursorPos.y += aot::Checked(style)->get_lineHeight() + 5.0f;
    set_cursorIndex(aot::Checked(style)->GetCursorStringIndex(m_Position, m_Content, graphicalCursorPos));
}

void TextEditor::SelectTextStart()
{
    set_cursorIndex(0);
}

void TextEditor::SelectTextEnd()
{
    set_cursorIndex(Length());
}

void TextEditor::SelectGraphicalLineStart()
{
    ClearCursorPos();
    set_cursorIndex(GetGraphicalLineStart(m_CursorIndex));
}

void TextEditor::SelectGraphicalLineEnd()
{
    ClearCursorPos();
    set_cursorIndex(GetGraphicalLineEnd(m_CursorIndex));
}

void TextEditor::ExpandSelectGraphicalLineStart()
{
    ClearCursorPos();
    if (m_CursorIndex >= m_SelectIndex)
    {
        const int32_t old = m_CursorIndex;
        set_cursorIndex(GetGraphicalLineStart(m_SelectIndex));
        set_selectIndex(old);
    }
    else
        set_cursorIndex(GetGraphicalLineStart(m_CursorIndex));
}

void TextEditor::ExpandSelectGraphicalLineEnd()
{
    ClearCursorPos();
    if (m_SelectIndex >= m_CursorIndex)
    {
        const int32_t old = m_CursorIndex;
        set_cursorIndex(GetGraphicalLineEnd(m_SelectIndex));
        set_selectIndex(old);
    }
    else
        set_cursorIndex(GetGraphicalLineEnd(m_CursorIndex));
}

void TextEditor::SelectWordLeft()
{
    ClearCursorPos();
    const int32_t anchor = m_SelectIndex;
    const int32_t old = m_CursorIndex;
    m_SelectIndex = m_CursorIndex;
    MoveWordLeft();
    m_SelectIndex = anchor;
    if (anchor < old)
        set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
}

void TextEditor::SelectWordRight()
{
    ClearCursorPos();
    const int32_t anchor = m_SelectIndex;
    const int32_t old = m_CursorIndex;
    m_SelectIndex = m_CursorIndex;
    MoveWordRight();
    m_SelectIndex = anchor;
    if (old < anchor)
        set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
}

void TextEditor::SelectToEndOfPreviousWord()
{
    ClearCursorPos();
    set_cursorIndex(FindEndOfPreviousWord(m_CursorIndex));
}

void TextEditor::SelectToStartOfNextWord()
{
    ClearCursorPos();
    set_cursorIndex(FindStartOfNextWord(m_CursorIndex));
}

void TextEditor::SelectParagraphBackward()
{
    ClearCursorPos();
    const bool anchorBefore = m_SelectIndex < m_CursorIndex;
    if (m_CursorIndex > 1)
    {
        set_cursorIndex(LastIndexOfNewline(m_CursorIndex - 2) + 1);
        if (anchorBefore && m_SelectIndex > m_CursorIndex)
            set_cursorIndex(m_SelectIndex);
    }
    else
        m_SelectIndex = m_CursorIndex = 0;
}

void TextEditor::SelectParagraphForward()
{
    ClearCursorPos();
    const bool anchorAfter = m_SelectIndex > m_CursorIndex;
    if (m_CursorIndex < Length())
    {
        set_cursorIndex(IndexOfNewline(m_CursorIndex + 1));
        if (anchorAfter && m_SelectIndex < m_CursorIndex)
            set_cursorIndex(m_SelectIndex);
    }
}

void TextEditor::SelectAll()
{
    set_cursorIndex(0);
    set_selectIndex(Length());
    ClearCursorPos();
}

void TextEditor::SelectNone()
{
    m_SelectIndex = m_CursorIndex;
    ClearCursorPos();
}

void TextEditor::SelectCurrentWord()
{
    ClearCursorPos();
    m_SelectIndex = m_CursorIndex;
    const int32_t n = Length();
    if (n == 0)
        return;
    m_CursorIndex = std::min(m_CursorIndex, n - 1);
    m_SelectIndex = std::min(m_SelectIndex, n - 1);
    set_cursorIndex(FindEndOfClassification(m_CursorIndex, 1));
    set_selectIndex(FindEndOfClassification(m_SelectIndex, -1));
    m_bJustSelected = true;
}

void TextEditor::SelectCurrentParagraph()
{
    ClearCursorPos();
    const int32_t n = Length();
    if (m_CursorIndex < n)
        set_cursorIndex(IndexOfNewline(m_CursorIndex) + 1);
    if (m_SelectIndex != 0)
        set_selectIndex(LastIndexOfNewline(m_SelectIndex - 1) + 1);
}

// ---- editing ------------------------------------------------------------------------------------

bool TextEditor::DeleteSelection()
{
    if (m_CursorIndex == m_SelectIndex)
        return false;
    const int32_t lo = std::min(m_CursorIndex, m_SelectIndex);
    const int32_t hi = std::max(m_CursorIndex, m_SelectIndex);
    std::u16string t = Units(m_Content->get_text());
    t.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    m_Content->set_text(Managed(t));
    m_CursorIndex = m_SelectIndex = lo;
    ClearCursorPos();
    return true;
}

void TextEditor::ReplaceSelection(System::String* replace)
{
    DeleteSelection();
    std::u16string t = Units(m_Content->get_text());
    const std::u16string r = Units(replace);
    t.insert(static_cast<size_t>(m_CursorIndex), r);
    m_Content->set_text(Managed(t));
    SetBoth(m_CursorIndex + static_cast<int32_t>(r.size()));
    ClearCursorPos();
}

void TextEditor::Insert(uint16_t c)
{
    const char16_t unit = static_cast<char16_t>(c);
    ReplaceSelection(System::String::NewUTF16(&unit, 1));
}

bool TextEditor::Delete()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    if (m_CursorIndex >= Length())
        return false;
    std::u16string t = Units(m_Content->get_text());
    t.erase(static_cast<size_t>(m_CursorIndex), 1);
    m_Content->set_text(Managed(t));
    return true;
}

bool TextEditor::Backspace()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    if (m_CursorIndex <= 0)
        return false;
    std::u16string t = Units(m_Content->get_text());
    t.erase(static_cast<size_t>(m_CursorIndex - 1), 1);
    m_Content->set_text(Managed(t));
    m_SelectIndex = m_CursorIndex = m_CursorIndex - 1;
    ClearCursorPos();
    return true;
}

bool TextEditor::DeleteWordBack()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    const int32_t start = FindEndOfPreviousWord(m_CursorIndex);
    if (start >= m_CursorIndex)
        return false;
    std::u16string t = Units(m_Content->get_text());
    t.erase(static_cast<size_t>(start), static_cast<size_t>(m_CursorIndex - start));
    m_Content->set_text(Managed(t));
    m_SelectIndex = m_CursorIndex = start;
    return true;
}

bool TextEditor::DeleteWordForward()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    const int32_t end = FindStartOfNextWord(m_CursorIndex);
    if (m_CursorIndex >= Length() || end <= m_CursorIndex)
        return false;
    std::u16string t = Units(m_Content->get_text());
    t.erase(static_cast<size_t>(m_CursorIndex), static_cast<size_t>(end - m_CursorIndex));
    m_Content->set_text(Managed(t));
    return true;
}

bool TextEditor::DeleteLineBack()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    const int32_t start = LastIndexOfNewline(m_CursorIndex - 1) + 1;
    if (start >= m_CursorIndex)
        return false;
    std::u16string t = Units(m_Content->get_text());
    t.erase(static_cast<size_t>(start), static_cast<size_t>(m_CursorIndex - start));
    m_Content->set_text(Managed(t));
    m_SelectIndex = m_CursorIndex = start;
    return true;
}

void TextEditor::Copy()
{
    if (isPassword || m_CursorIndex == m_SelectIndex)
        return;
    GUIUtility::set_systemCopyBuffer(get_SelectedText());
}

bool TextEditor::Cut()
{
    if (isPassword)
        return false;
    Copy();
    return DeleteSelection();
}

System::String* TextEditor::ReplaceNewlinesWithSpaces(System::String* value)
{
    std::u16string t = Units(value);
    // Windows line ends first, so that one break gives one space.
    const std::u16string crlf = u"\r\n";
    for (size_t at = t.find(crlf); at != std::u16string::npos; at = t.find(crlf, at))
        t.replace(at, crlf.size(), u" ");
    for (char16_t& c : t)
    {
        if (c == u'\n' || c == u'\r')
            c = u' ';
    }
    return Managed(t);
}

bool TextEditor::Paste()
{
    System::String* pasted = GUIUtility::get_systemCopyBuffer();
    if (pasted == nullptr || pasted->Length() == 0)
        return false;
    if (!multiline)
        pasted = ReplaceNewlinesWithSpaces(pasted);
    ReplaceSelection(pasted);
    return true;
}

// ---- keys -----------------------------------------------------------------------------------------

void TextEditor::MapKey(const char* key, TextEditOp action)
{
    s_Keyactions->set_Item(Event::KeyboardEvent(System::String::New(key)), static_cast<int32_t>(action));
}

void TextEditor::InitKeyActions()
{
    if (s_Keyactions != nullptr)
        return;
    s_Keyactions = aot::New<System::Collections::Generic::Dictionary<Event*, int32_t>>();
    using Op = TextEditOp;
    MapKey("left", Op::MoveLeft);
    MapKey("right", Op::MoveRight);
    MapKey("up", Op::MoveUp);
    MapKey("down", Op::MoveDown);
    MapKey("#left", Op::SelectLeft);
    MapKey("#right", Op::SelectRight);
    MapKey("#up", Op::SelectUp);
    MapKey("#down", Op::SelectDown);
    MapKey("delete", Op::Delete);
    MapKey("backspace", Op::Backspace);
    MapKey("#backspace", Op::Backspace);

    const int32_t platform = Application::get_platform();
    bool commandLayout = platform == 0 || platform == 1 || platform == 3 || platform == 4;
    if (platform == 17)
    {
        System::String* os = SystemInfo::get_operatingSystem();
        const std::u16string name = Units(os);
        commandLayout = name.find(u"Mac") != std::u16string::npos;
    }
    if (commandLayout)
    {
        MapKey("^left", Op::MoveGraphicalLineStart);
        MapKey("^right", Op::MoveGraphicalLineEnd);
        MapKey("&left", Op::MoveWordLeft);
        MapKey("&right", Op::MoveWordRight);
        MapKey("&up", Op::MoveParagraphBackward);
        MapKey("&down", Op::MoveParagraphForward);
        MapKey("%left", Op::MoveGraphicalLineStart);
        MapKey("%right", Op::MoveGraphicalLineEnd);
        MapKey("%up", Op::MoveTextStart);
        MapKey("%down", Op::MoveTextEnd);
        MapKey("#home", Op::SelectTextStart);
        MapKey("#end", Op::SelectTextEnd);
        MapKey("#^left", Op::ExpandSelectGraphicalLineStart);
        MapKey("#^right", Op::ExpandSelectGraphicalLineEnd);
        MapKey("#^up", Op::SelectParagraphBackward);
        MapKey("#^down", Op::SelectParagraphForward);
        MapKey("#&left", Op::SelectWordLeft);
        MapKey("#&right", Op::SelectWordRight);
        MapKey("#&up", Op::SelectParagraphBackward);
        MapKey("#&down", Op::SelectParagraphForward);
        MapKey("#%left", Op::ExpandSelectGraphicalLineStart);
        MapKey("#%right", Op::ExpandSelectGraphicalLineEnd);
        MapKey("#%up", Op::SelectTextStart);
        MapKey("#%down", Op::SelectTextEnd);
        MapKey("%a", Op::SelectAll);
        MapKey("%x", Op::Cut);
        MapKey("%c", Op::Copy);
        MapKey("%v", Op::Paste);
        MapKey("^d", Op::Delete);
        MapKey("^h", Op::Backspace);
        MapKey("^b", Op::MoveLeft);
        MapKey("^f", Op::MoveRight);
        MapKey("^a", Op::MoveLineStart);
        MapKey("^e", Op::MoveLineEnd);
        MapKey("&delete", Op::DeleteWordForward);
        MapKey("&backspace", Op::DeleteWordBack);
        MapKey("%backspace", Op::DeleteLineBack);
    }
    else
    {
        MapKey("home", Op::MoveGraphicalLineStart);
        MapKey("end", Op::MoveGraphicalLineEnd);
        MapKey("%left", Op::MoveWordLeft);
        MapKey("%right", Op::MoveWordRight);
        MapKey("%up", Op::MoveParagraphBackward);
        MapKey("%down", Op::MoveParagraphForward);
        MapKey("^left", Op::MoveToEndOfPreviousWord);
        MapKey("^right", Op::MoveToStartOfNextWord);
        MapKey("^up", Op::MoveParagraphBackward);
        MapKey("^down", Op::MoveParagraphForward);
        MapKey("#^left", Op::SelectToEndOfPreviousWord);
        MapKey("#^right", Op::SelectToStartOfNextWord);
        MapKey("#^up", Op::SelectParagraphBackward);
        MapKey("#^down", Op::SelectParagraphForward);
        MapKey("#home", Op::SelectGraphicalLineStart);
        MapKey("#end", Op::SelectGraphicalLineEnd);
        MapKey("^delete", Op::DeleteWordForward);
        MapKey("^backspace", Op::DeleteWordBack);
        MapKey("%backspace", Op::DeleteLineBack);
        MapKey("^a", Op::SelectAll);
        MapKey("^x", Op::Cut);
        MapKey("^c", Op::Copy);
        MapKey("^v", Op::Paste);
        MapKey("#delete", Op::Cut);
        MapKey("^insert", Op::Copy);
        MapKey("#insert", Op::Paste);
    }
}

bool TextEditor::HandleKeyEvent(Event* e)
{
    InitKeyActions();
    Event* key = aot::Checked(e);
    const EventModifiers saved = key->get_modifiers();
    key->set_modifiers(static_cast<EventModifiers>(static_cast<int32_t>(saved) & ~32));
    int32_t op = 0;
    const bool found = s_Keyactions->TryGetValue(key, op);
    key->set_modifiers(saved);
    if (!found)
        return false;
    PerformOperation(static_cast<TextEditOp>(op));
    return true;
}

bool TextEditor::PerformOperation(TextEditOp operation)
{
    m_RevealCursor = true;
    using Op = TextEditOp;
    switch (operation)
    {
        case Op::MoveLeft: MoveLeft(); break;
        case Op::MoveRight: MoveRight(); break;
        case Op::MoveUp: MoveUp(); break;
        case Op::MoveDown: MoveDown(); break;
        case Op::MoveLineStart: MoveLineStart(); break;
        case Op::MoveLineEnd: MoveLineEnd(); break;
        case Op::MoveTextStart: MoveTextStart(); break;
        case Op::MoveTextEnd: MoveTextEnd(); break;
        case Op::MoveGraphicalLineStart: MoveGraphicalLineStart(); break;
        case Op::MoveGraphicalLineEnd: MoveGraphicalLineEnd(); break;
        case Op::MoveWordLeft: MoveWordLeft(); break;
        case Op::MoveWordRight: MoveWordRight(); break;
        case Op::MoveParagraphForward: MoveParagraphForward(); break;
        case Op::MoveParagraphBackward: MoveParagraphBackward(); break;
        case Op::MoveToStartOfNextWord: MoveToStartOfNextWord(); break;
        case Op::MoveToEndOfPreviousWord: MoveToEndOfPreviousWord(); break;
        case Op::SelectLeft: SelectLeft(); break;
        case Op::SelectRight: SelectRight(); break;
        case Op::SelectUp: SelectUp(); break;
        case Op::SelectDown: SelectDown(); break;
        case Op::SelectTextStart: SelectTextStart(); break;
        case Op::SelectTextEnd: SelectTextEnd(); break;
        case Op::ExpandSelectGraphicalLineStart: ExpandSelectGraphicalLineStart(); break;
        case Op::ExpandSelectGraphicalLineEnd: ExpandSelectGraphicalLineEnd(); break;
        case Op::SelectGraphicalLineStart: SelectGraphicalLineStart(); break;
        case Op::SelectGraphicalLineEnd: SelectGraphicalLineEnd(); break;
        case Op::SelectWordLeft: SelectWordLeft(); break;
        case Op::SelectWordRight: SelectWordRight(); break;
        case Op::SelectToEndOfPreviousWord: SelectToEndOfPreviousWord(); break;
        case Op::SelectToStartOfNextWord: SelectToStartOfNextWord(); break;
        case Op::SelectParagraphBackward: SelectParagraphBackward(); break;
        case Op::SelectParagraphForward: SelectParagraphForward(); break;
        case Op::Delete: return Delete();
        case Op::Backspace: return Backspace();
        case Op::DeleteWordBack: return DeleteWordBack();
        case Op::DeleteWordForward: return DeleteWordForward();
        case Op::DeleteLineBack: return DeleteLineBack();
        case Op::Cut: return Cut();
        case Op::Copy: Copy(); break;
        case Op::Paste: return Paste();
        case Op::SelectAll: SelectAll(); break;
        case Op::SelectNone: SelectNone(); break;
        default:
        {
            const int32_t value = static_cast<int32_t>(operation);
            System::String* name = value >= 0 && value <= 45
                                       ? aot::Box(aot::ClassOf<TextEditOp>(), &operation)->ToString()
                                       : aot::Box(aot::ClassOf<int32_t>(), &value)->ToString();
            Debug::Log(System::String::Concat(AOT_STRING("Unimplemented: "), name));
            return false;
        }
    }
    return false;
}

// ---- drawing ------------------------------------------------------------------------------------

void TextEditor::DrawCursor(System::String* newText)
{
    GUIStyle* s = aot::Checked(style);
    System::String* kept = get_text();
    int32_t cursor = m_CursorIndex;
    System::String* composition = Input::get_compositionString();
    const int32_t compositionLength = composition != nullptr ? composition->Length() : 0;
    if (compositionLength > 0)
    {
        const std::u16string t = Units(newText);
        const size_t c = std::min(static_cast<size_t>(m_CursorIndex), t.size());
        const size_t sel = std::min(static_cast<size_t>(m_SelectIndex), t.size());
        m_Content->set_text(Managed(t.substr(0, c) + Units(composition) + t.substr(sel)));
        cursor += compositionLength;
    }
    else
        m_Content->set_text(newText);
    graphicalCursorPos =
        s->GetCursorPixelPosition(Rect(0.0f, 0.0f, m_Position.m_Width, m_Position.m_Height), m_Content, cursor);
    const Vector2 keptOffset = s->get_contentOffset();
    s->set_contentOffset(Vector2(keptOffset.x - scrollOffset.x, keptOffset.y - scrollOffset.y));
    s->set_Internal_clipOffset(scrollOffset);
    Input::set_compositionCursorPos(Vector2(graphicalCursorPos.x + m_Position.m_XMin - scrollOffset.x,
                                            graphicalCursorPos.y + m_Position.m_YMin + s->get_lineHeight() -
                                                scrollOffset.y));
    if (compositionLength > 0)
        s->DrawWithTextSelection(m_Position, m_Content, controlID, m_CursorIndex, m_CursorIndex + compositionLength,
                                 true);
    else
        s->DrawWithTextSelection(m_Position, m_Content, controlID, m_CursorIndex, m_SelectIndex);
    if (m_iAltCursorPos != -1)
        s->DrawCursor(m_Position, m_Content, controlID, m_iAltCursorPos);
    s->set_contentOffset(keptOffset);
    s->set_Internal_clipOffset(Vector2(0.0f, 0.0f));
    m_Content->set_text(kept);
}

AOT_DEFINE_ENUM(TextEditOp, "TalvoEngine", "TextEditOp", {"MoveLeft", 0}, {"MoveRight", 1}, {"MoveUp", 2},
                {"MoveDown", 3}, {"MoveLineStart", 4}, {"MoveLineEnd", 5}, {"MoveTextStart", 6}, {"MoveTextEnd", 7},
                {"MovePageUp", 8}, {"MovePageDown", 9}, {"MoveGraphicalLineStart", 10}, {"MoveGraphicalLineEnd", 11},
                {"MoveWordLeft", 12}, {"MoveWordRight", 13}, {"MoveParagraphForward", 14},
                {"MoveParagraphBackward", 15}, {"MoveToStartOfNextWord", 16}, {"MoveToEndOfPreviousWord", 17},
                {"SelectLeft", 18}, {"SelectRight", 19}, {"SelectUp", 20}, {"SelectDown", 21},
                {"SelectTextStart", 22}, {"SelectTextEnd", 23}, {"SelectPageUp", 24}, {"SelectPageDown", 25},
                {"ExpandSelectGraphicalLineStart", 26}, {"ExpandSelectGraphicalLineEnd", 27},
                {"SelectGraphicalLineStart", 28}, {"SelectGraphicalLineEnd", 29}, {"SelectWordLeft", 30},
                {"SelectWordRight", 31}, {"SelectToEndOfPreviousWord", 32}, {"SelectToStartOfNextWord", 33},
                {"SelectParagraphBackward", 34}, {"SelectParagraphForward", 35}, {"Delete", 36}, {"Backspace", 37},
                {"DeleteWordBack", 38}, {"DeleteWordForward", 39}, {"DeleteLineBack", 40}, {"Cut", 41}, {"Copy", 42},
                {"Paste", 43}, {"SelectAll", 44}, {"SelectNone", 45})
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(TalvoEngine::TextLinesAttribute, "TalvoEngine", "TextLinesAttribute")
{
    AOT_FIELD(minLines);
    AOT_FIELD(maxLines);
}

AOT_DEFINE_CLASS(TalvoEngine::TextEditor, "TalvoEngine", "TextEditor")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(keyboardOnScreen);
    AOT_FIELD(controlID);
    AOT_FIELD(style);
    AOT_FIELD(multiline);
    AOT_FIELD(keepHorizontalPosition);
    AOT_FIELD(isPassword);
    AOT_FIELD(hasFocus);
    AOT_FIELD(scrollOffset);
    AOT_FIELD(m_Content).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Position).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CursorIndex).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_SelectIndex).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Keyactions);
}
