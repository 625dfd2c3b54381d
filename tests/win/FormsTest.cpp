// The form framework on the real system: building from descriptions, event
// dispatch, the error report, the timer, close requests and the back buffer.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Forms.h"
#include "Graphics.h"

namespace {

// Records what the framework calls, in order, so that a test can compare the events after the
// fact. The public flags let a test choose how the handlers answer.
class TTestForm : public TForm {
 public:
  TTestForm() : TForm("TTestForm") {}

  // Filled by the framework through the published table when the description is read; a
  // description without this component is refused.
  TTimer* tmrTick = nullptr;
  int Created = 0, Destroyed = 0, Ticks = 0;
  // Keys, mouse moves and close questions share one list, so a comparison also proves their order
  // and that nothing extra arrived.
  std::vector<std::string> Log;
  // The answer FormCloseQuery gives; a test changes it between two close requests.
  bool AllowClose = true;
  // Has to be set before OnCreate runs, which is inside CreateForm, so only a constructor can set
  // it in time.
  bool ThrowOnCreate = false;

  void FormCreate(TObject* Sender) {
    // Counted before the throw, so a failing OnCreate still shows as one call.
    ++Created;
    EXPECT_EQ(Sender, this);
    if (ThrowOnCreate) throw std::runtime_error("Invalid data type for 'Speed'");
  }
  void FormDestroy(TObject*) { ++Destroyed; }
  // Logs the key before acting on it, so refused and swallowed keys appear too. 'X' (88) throws,
  // and 'Z' (90) is swallowed by writing 0 through the reference.
  void FormKeyDown(TObject*, WORD& Key, TShiftState) {
    Log.push_back("key " + std::to_string(Key));
    if (Key == 'X') throw std::runtime_error("key X refused");
    if (Key == 'Z') Key = 0;
  }
  // The coordinates are logged as signed numbers, which shows whether a position left of the
  // window survives the message's 16-bit packing.
  void FormMouseMove(TObject*, TShiftState Shift, int X, int Y) {
    Log.push_back("move " + std::to_string(X) + " " + std::to_string(Y) + ((Shift & ssLeft) ? " left" : ""));
  }
  // Leaves one entry for each question, so the log also tells how often the form was asked.
  void FormCloseQuery(TObject*, bool& CanClose) {
    Log.push_back("close query");
    CanClose = AllowClose;
  }
  void tmrTickTimer(TObject* Sender) {
    EXPECT_EQ(Sender, tmrTick);
    ++Ticks;
  }

 protected:
  // Links the names in a description to members of this class. The strings must match the
  // description's exactly, and each method's type must fit the event it is assigned to: FormCreate
  // on OnKeyDown is an error.
  const TPublishedTable& Published() const override {
    static const TPublishedTable table = {
        TPublished::Field("tmrTick", &TTestForm::tmrTick),
        TPublished::Method("FormCreate", &TTestForm::FormCreate),
        TPublished::Method("FormDestroy", &TTestForm::FormDestroy),
        TPublished::Method("FormKeyDown", &TTestForm::FormKeyDown),
        TPublished::Method("FormMouseMove", &TTestForm::FormMouseMove),
        TPublished::Method("FormCloseQuery", &TTestForm::FormCloseQuery),
        TPublished::Method("tmrTickTimer", &TTestForm::tmrTickTimer),
    };
    return table;
  }
};

// The position, sizes, caption and interval are repeated as expected values in the tests, so
// change both together. The timer starts disabled, so no tick arrives until a test enables it.
const char* const TestDescription =
    "object TestForm: TTestForm\n"
    "  Left = 40\n"
    "  Top = 30\n"
    "  BorderStyle = bsNone\n"
    "  Caption = 'Test form'\n"
    "  ClientWidth = 120\n"
    "  ClientHeight = 80\n"
    "  Color = clBtnFace\n"
    "  FormStyle = fsStayOnTop\n"
    "  OnCreate = FormCreate\n"
    "  OnDestroy = FormDestroy\n"
    "  OnKeyDown = FormKeyDown\n"
    "  OnMouseMove = FormMouseMove\n"
    "  OnCloseQuery = FormCloseQuery\n"
    "  PixelsPerInch = 96\n"
    "  object tmrTick: TTimer\n"
    "    Enabled = False\n"
    "    Interval = 10\n"
    "    OnTimer = tmrTickTimer\n"
    "  end\n"
    "end\n";

// Takes the quit request out of the queue as well as reporting it, so a second call returns false
// unless another was posted. The fixture calls it just to empty the queue.
bool QuitPending() {
  MSG msg;
  return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// The tests share the global Application, so whatever one of them leaves there, be it a form, a
// sink or a quit request, has to be cleared before the next.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.SetTitle("Tessellon");
    // Collects reports in place of a message box, which would wait for a user. The caption is kept
    // in front so that tests can check the title too.
    Application.ErrorSink = [this](const std::string& text, const std::string& caption) {
      Reports.push_back(caption + ": " + text);
    };
    QuitPending();
  }
  void TearDown() override {
    Application.DestroyForms();
    // The sink holds a pointer to this fixture, so it must not outlive it. It goes after the
    // forms, so it is still in place while they are destroyed.
    Application.ErrorSink = nullptr;
    QuitPending();
  }
  std::vector<std::string> Reports;
};

}  // namespace

// Only the last character counts. The closest cases are '-' (0x2D), just below '.' (0x2E), which
// adds nothing, and '/' (0x2F), just above it, which gives "a/.".
TEST(ErrorReport, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Invalid data type for 'Speed'", "Invalid data type for 'Speed'"},  // "'" before "."
      {"Out of system resources", "Out of system resources."},
      {"Done.", "Done."},
      {"Why?", "Why?."},   // '?' sorts after '.'
      {"Stop!", "Stop!"},  // '!' before '.'
      {"a-", "a-"},
      {"a/", "a/."},
      {"caf\xE9", "caf\xE9."},  // bytes compare unsigned
      {"(x)", "(x)"},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(ErrorReportText(message), text) << message;
}

TEST_F(FormsTest, BuildsTheFormFromItsDescription) {
  TTestForm* form = nullptr;
  Application.CreateForm(form, TestDescription);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Application.MainForm(), form);
  EXPECT_EQ(form->Created, 1);
  EXPECT_EQ(form->Name, "TestForm");
  ASSERT_NE(form->tmrTick, nullptr);
  // The published field and the lookup by name must lead to the same object, not to two timers.
  EXPECT_EQ(form->FindComponent("tmrTick"), form->tmrTick);
  EXPECT_FALSE(form->tmrTick->Enabled());
  EXPECT_EQ(form->tmrTick->Interval(), 10u);

  HWND window = form->Handle();
  char caption[64] = {};
  GetWindowTextA(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Test form");
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(form->ClientWidth(), 120);
  EXPECT_EQ(form->ClientHeight(), 80);
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  // bsNone must leave neither caption nor sizing border; the window is a plain popup.
  EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_TRUE(style & WS_POPUP);
  // CreateForm builds the window but does not show it.
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // A form that names no popup parent is owned by the application's window.
  EXPECT_EQ(GetWindow(window, GW_OWNER), Application.Handle());
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  EXPECT_STREQ(className, "TTestForm");

  Application.DestroyForms();
  EXPECT_EQ(Application.MainForm(), nullptr);
  // Tested through the saved handle, since the form object must not be used after DestroyForms.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(Reports.empty());
}

TEST_F(FormsTest, BadDescriptionsAreClearErrors) {
  const std::string head = "object TestForm: TTestForm\n";
  const std::string timer = "  object tmrTick: TTimer\n  end\n";
  const std::pair<std::string, std::string> cases[] = {
      {head + "  OnCreate = FormCreat\n" + timer + "end", "line 2: TTestForm has no handler 'FormCreat' for OnCreate"},
      {head + "  OnKeyDown = FormCreate\n" + timer + "end",
       "line 2: handler 'FormCreate' has the wrong type for OnKeyDown"},
      {head + "  OnCreate = 'FormCreate'\n" + timer + "end", "line 2: OnCreate needs a name, not a quoted string"},
      {head + timer + "  object Panel9: TNoSuchClass\n  end\nend", "line 4: class TNoSuchClass not found"},
      {head + "  Colour = clRed\n" + timer + "end", "line 2: TTestForm has no property Colour"},
      {head + "  object tmrTick: TTimer\n    Speed = 1\n  end\nend", "line 3: TTimer has no property Speed"},
      {head + "  object tmrTick: TTimer\n    Enabled = Maybe\n  end\nend", "line 3: Enabled needs True or False"},
      {head + "  BorderStyle = bsRound\n" + timer + "end", "line 2: unknown border style bsRound"},
      {head + "  Color = clPlaid\n" + timer + "end", "line 2: unknown colour clPlaid"},
      {head + "end", "has no component tmrTick"},
      {head + timer + timer + "end", "line 4: a component named tmrTick already exists"},
      {"object Other: TOtherForm\nend", "the description is of TOtherForm, not of TTestForm"},
      {head + "  Left = \nend", "Form description, line 3"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    TTestForm* form = nullptr;
    try {
      Application.CreateForm(form, text);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
    // A refused description must leave neither the caller's pointer nor a main form behind, or the
    // next case would start with a half-made form.
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application.MainForm(), nullptr);
  }
}

TEST_F(FormsTest, AnErrorLeavingOnCreateIsReportedAndTheFormStays) {
  // The error has to come from inside CreateForm, so the flag is set through a
  // form class of its own.
  struct TThrowingForm : TTestForm {
    TThrowingForm() { ThrowOnCreate = true; }
  };
  TThrowingForm* form = nullptr;
  Application.CreateForm(form, TestDescription);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Created, 1);
  // No full stop is added here, because the message ends in a quote, which sorts before '.'.
  EXPECT_EQ(Reports, (std::vector<std::string>{"Tessellon: Invalid data type for 'Speed'"}));
  EXPECT_EQ(Application.MainForm(), form);
}

TEST_F(FormsTest, MessagesReachTheHandlersAndErrorsStopAtTheWindowProcedure) {
  TTestForm* form = nullptr;
  Application.CreateForm(form, TestDescription);
  HWND window = form->Handle();

  SendMessageA(window, WM_KEYDOWN, 'A', 0);
  // Bit 29 says that Alt is held. System keys must reach the same OnKeyDown as ordinary ones;
  // VK_F5 is logged as 116.
  SendMessageA(window, WM_SYSKEYDOWN, VK_F5, 1 << 29);
  // As a WORD, -5 is 65531, so the framework has to extend the sign again to log "move -5 7 left".
  SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-5), 7));
  SendMessageA(window, WM_KEYDOWN, 'Z', 0);  // the handler swallows it

  // The window takes the mouse capture first, to show that an error report releases it; otherwise
  // the box would come up while the form still held the mouse.
  SetCapture(window);
  ASSERT_EQ(GetCapture(), window);
  SendMessageA(window, WM_KEYDOWN, 'X', 0);  // throws inside the handler
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Reports, (std::vector<std::string>{"Tessellon: key X refused."}));

  // Key 88 is in the log although its handler threw, and key 90 although it was swallowed.
  EXPECT_EQ(form->Log, (std::vector<std::string>{"key 65", "key 116", "move -5 7 left", "key 90", "key 88"}));
  EXPECT_TRUE(IsWindow(window));  // the program goes on
}

TEST_F(FormsTest, AnErrorWhileAReportIsUpIsNotReportedOnTopOfIt) {
  TTestForm* form = nullptr;
  Application.CreateForm(form, TestDescription);
  HWND window = form->Handle();
  // The box's message loop dispatches a handler that fails again, as a failing
  // timer tick would behind the box.
  Application.ErrorSink = [&](const std::string& text, const std::string&) {
    // Stored before the nested message is sent, so the size test lets only the first report send
    // one. Even if a nested report did get through, this would not recurse without end.
    Reports.push_back(text);
    if (Reports.size() == 1) SendMessageA(window, WM_KEYDOWN, 'X', 0);
  };
  SendMessageA(window, WM_KEYDOWN, 'X', 0);
  EXPECT_EQ(Reports, (std::vector<std::string>{"key X refused."}));
  // The handler ran twice but one report was made: the second error was dropped, not the second
  // key.
  EXPECT_EQ(form->Log, (std::vector<std::string>{"key 88", "key 88"}));

  // Once the box is closed, the next error is reported.
  SendMessageA(window, WM_KEYDOWN, 'X', 0);
  EXPECT_EQ(Reports.size(), 2u);
}

TEST_F(FormsTest, ClosingTheMainFormAsksFirstAndThenPostsTheQuitRequest) {
  TTestForm* form = nullptr;
  Application.CreateForm(form, TestDescription);

  form->AllowClose = false;
  form->Close();
  EXPECT_FALSE(QuitPending());
  // The system's close message must ask the same question as Close, and a refusal must hold for
  // both.
  SendMessageA(form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(QuitPending());

  form->AllowClose = true;
  form->Close();
  EXPECT_TRUE(QuitPending());
  EXPECT_TRUE(IsWindow(form->Handle()));  // destroyed at the end of the program
  // Once allowed, it asks no more (a key still queued, the system's close).
  form->Close();
  SendMessageA(form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(QuitPending());
  // Two refusals and one consent make three questions; the two requests after the consent added
  // none.
  EXPECT_EQ(form->Log, (std::vector<std::string>{"close query", "close query", "close query"}));
  // Closing only posts the quit request; OnDestroy waits for DestroyForms.
  EXPECT_EQ(form->Destroyed, 0);
}

TEST_F(FormsTest, ACloseRequestedWhileTheFormIsAskedAsksNothingMore) {
  TTestForm* form = nullptr;
  Application.CreateForm(form, TestDescription);
  HWND window = form->Handle();
  // As a password dialog's own message loop would: input that reaches the form
  // while it is asked requests the close again.
  int asked = 0;
  bool fail = false;
  // Replaces the handler the description assigned, so any key sent to the form now requests a
  // close.
  form->OnKeyDown = [form](TObject*, WORD&, TShiftState) { form->Close(); };
  // Requests the close in three ways while the question is still open: by a key whose handler
  // calls Close, by WM_CLOSE and directly. If any of them asked again, this would recurse and the
  // count would pass 1.
  form->OnCloseQuery = [&](TObject*, bool& CanClose) {
    ++asked;
    SendMessageA(window, WM_KEYDOWN, 'A', 0);
    SendMessageA(window, WM_CLOSE, 0, 0);
    form->Close();
    if (fail) throw std::runtime_error("check failed");
    CanClose = false;
  };
  form->Close();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(QuitPending());

  // A question that fails is reported and does not block the next one.
  fail = true;
  // Sent as a key, so the exception leaves through the window procedure, which turns it into a
  // report.
  SendMessageA(window, WM_KEYDOWN, 'B', 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Reports, (std::vector<std::string>{"Tessellon: check failed."}));
  fail = false;
  form->Close();
  // The mark that a question is open must be cleared even when the handler throws; left set, it
  // would keep the form from being asked here.
  EXPECT_EQ(asked, 3);
}

TEST_F(FormsTest, DestroyFormsRunsOnDestroyOnce) {
  TTestForm* form = nullptr;
  Application.CreateForm(form, TestDescription);
  int destroyed = 0;
  // Counts in a local variable, because the form and its own counter are gone after the first
  // DestroyForms.
  form->OnDestroy = [&destroyed](TObject*) { ++destroyed; };
  Application.DestroyForms();
  Application.DestroyForms();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(FormsTest, TheTimerTicksOnlyWhileEnabled) {
  TTestForm* form = nullptr;
  Application.CreateForm(form, TestDescription);
  TTimer& timer = *form->tmrTick;
  EXPECT_FALSE(timer.Running());

  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Running());
  const DWORD start = GetTickCount();
  // Waits for three ticks of 10 ms but gives up after 10 seconds, so a dead timer fails the test
  // and does not hang it. The unsigned subtraction stays right when the tick count wraps.
  while (form->Ticks < 3 && GetTickCount() - start < 10000) {
    Application.ProcessMessages();
    Sleep(1);
  }
  EXPECT_GE(form->Ticks, 3);

  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  Application.ProcessMessages();  // a tick already queued may still arrive
  // Counted only after the queue was emptied, so a late tick is not taken for a running timer. The
  // 60 ms that follow would hold six more.
  const int ticks = form->Ticks;
  Sleep(60);
  Application.ProcessMessages();
  EXPECT_EQ(form->Ticks, ticks);

  timer.SetInterval(0);  // no interval, no timer
  timer.SetEnabled(true);
  // Enabled and running are different things: with interval 0 the timer may be enabled and still
  // have no system timer.
  EXPECT_FALSE(timer.Running());
}

TEST_F(FormsTest, ProcessMessagesStopsAtTheQuitRequest) {
  // An application of its own: a quit request ends one for good, and the
  // program's would carry that into every test after this one.
  TApplication application;
  // Posting alone must not set the flag; ProcessMessages sets it when it meets the request in the
  // queue.
  application.Terminate();
  EXPECT_FALSE(application.Terminated());  // only posted
  application.ProcessMessages();
  EXPECT_TRUE(application.Terminated());
}

// Draws from one side and reads from the other, in both directions, to show that GDI and the pixel
// buffer share one block of memory and agree on row order and colour layout.
TEST(BackBuffer, TheDibSectionsPixelsAreThePixelBuffers) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  bitmap.SetSize(7, 5);
  ASSERT_EQ(bitmap.Width(), 7);
  ASSERT_EQ(bitmap.Height(), 5);

  DIBSECTION dib{};
  ASSERT_EQ(GetObjectA(bitmap.Bitmap(), sizeof dib, &dib), static_cast<int>(sizeof dib));
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(dib.dsBm.bmBits, bitmap.Pixels().Pixels());

  // GDI draws, the buffer sees it, row for row from the top.
  TGdiObject red(CreateSolidBrush(RGB(255, 0, 0)));
  // The right and bottom edges are excluded, so the cell covers columns 2 and 3 and rows 1 and 2;
  // the checks take pixels just inside and just outside.
  RECT cell{2, 1, 4, 3};
  FillRect(bitmap.Handle(), &cell, static_cast<HBRUSH>(red.Get()));
  const tessellon::TPixelBuffer& pixels = bitmap.Pixels();
  // Red sits in the low byte of a GDI colour but in bits 16 to 23 of a stored pixel, so RGB(255,
  // 0, 0) reads back as 0x00FF0000.
  EXPECT_EQ(pixels.Pixel(2, 1), 0x00FF0000u);
  EXPECT_EQ(pixels.Pixel(3, 2), 0x00FF0000u);
  EXPECT_EQ(pixels.Pixel(4, 2), 0u);
  EXPECT_EQ(pixels.Pixel(2, 3), 0u);

  // The buffer draws, GDI sees it.
  bitmap.Pixels().FillRect(tessellon::TRect{5, 4, 7, 5}, tessellon::MakeColorRef(0, 128, 255));
  EXPECT_EQ(GetPixel(bitmap.Handle(), 6, 4), RGB(0, 128, 255));
  EXPECT_EQ(GetPixel(bitmap.Handle(), 6, 3), RGB(0, 0, 0));

  // A new size is a fresh, cleared bitmap.
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Pixels().Pixel(2, 1), 0u);
  EXPECT_EQ(GetPixel(bitmap.Handle(), 2, 1), RGB(0, 0, 0));
  // An empty size is allowed and brings the bitmap back to the width it had before its first
  // SetSize.
  bitmap.SetSize(0, 0);
  EXPECT_EQ(bitmap.Width(), 0);
}
