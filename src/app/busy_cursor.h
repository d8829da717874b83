#pragma once

namespace td {

// The screen cursor, behind an interface so that tests can see what a call did to it.
class CursorControl {
 public:
  virtual ~CursorControl() = default;
  virtual void showBusy() = 0;
  virtual void restore() = 0;
};

// The application-wide override cursor.
class OverrideCursor : public CursorControl {
 public:
  void showBusy() override;
  void restore() override;
};

// Shows the busy cursor for its lifetime. Declared inside the try block of a call, it has
// restored the cursor before the catch handler shows any message box.
class BusyCursor {
 public:
  explicit BusyCursor(CursorControl& cursor) : cursor_(cursor) { cursor_.showBusy(); }
  ~BusyCursor() { cursor_.restore(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  CursorControl& cursor_;
};

}  // namespace td
