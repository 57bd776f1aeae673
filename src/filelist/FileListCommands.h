#pragma once

class FileList;

// The list commands of the menus and the context menu. Each takes the row
// that is current in the view and returns the row that should be current
// afterwards (-1 for none).

// "Sort now": sorts, and row 0 becomes current.
int SortNowCommand(FileList& list, bool sortIncludingPath, int currentRow);

// Move to top / bottom: the checked items when any row is checked, else the
// current item; without checks the current row keeps its index.
int MoveToEndCommand(FileList& list, bool toTop, int currentRow);

// Remove: the checked items when any row is checked, else the current item;
// nothing without a current row. The current row afterwards is the one that
// took the removed current row's place (the last row when it was the last).
int RemoveCommand(FileList& list, int currentRow);

// "Select all" / "Deselect all": the current row stays the same row.
int CheckAllCommand(FileList& list, bool checked, int currentRow);
