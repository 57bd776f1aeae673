#pragma once

class FileList;

// The list commands of the menus and the context menu. Each takes the row
// that is current in the view and returns the row that should be current
// afterwards (-1 for none), and each change is one step of the list's undo
// history.

// "Sort now": sorts, and row 0 becomes current.
int SortNowCommand(FileList& list, bool sortIncludingPath, bool naturalSort, int currentRow);

// Move to top / bottom: the checked items when any row is checked, else the
// current item. The current item stays current wherever it went.
int MoveToEndCommand(FileList& list, bool toTop, int currentRow);

// Move up / down by one row: the checked items when any row is checked (those
// already at that end of the list stay), else the current item. The current
// item stays current.
int MoveByOneCommand(FileList& list, bool up, int currentRow);

// "Reverse order": the checked items among their own places, or every item
// when none is checked. The current item stays current.
int ReverseCommand(FileList& list, int currentRow);

// Remove: the checked items when any row is checked, else the current item;
// nothing without a current row. The current row afterwards is the one that
// took the removed current row's place (the last row when it was the last).
int RemoveCommand(FileList& list, int currentRow);

// Turn right / left / 180° (degrees 90, 270, 180) and "Mirror": the
// pictures of the checked items when any row is checked, else of the current
// item. The current row stays.
int TurnCommand(FileList& list, int degrees, int currentRow);
int MirrorCommand(FileList& list, int currentRow);

// "Clear": every item goes.
int ClearCommand(FileList& list, int currentRow);

// "Select all" / "Deselect all": the current row stays the same row.
int CheckAllCommand(FileList& list, bool checked, int currentRow);

// Undo / redo of the last step; the row that was current then becomes
// current again. Without a step to undo or redo, nothing changes.
int UndoCommand(FileList& list, int currentRow);
int RedoCommand(FileList& list, int currentRow);
