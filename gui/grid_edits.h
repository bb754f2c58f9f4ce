#pragma once
// Open grid cell editors, ended before an action changes the grids' rows.
//
// A grid hides its cell editor only when the editor's text field loses the
// focus, and then not at once: it posts itself a request that runs after the
// events already queued. A click on a button (a touchpad tap sends the press
// and the release together), the Start button, a menu command or the close
// box is handled before that request; if the handler deletes, moves or
// replaces rows, the grid later saves the typed text into whichever row then
// stands where the edit began. So every action that changes rows, reads the
// cells, starts acquisition or closes the window first calls
// CommitGridEdits: the typed text goes to the cell it was typed into, with
// the grid's usual cell-changed event, and nothing is left to save later.
//
// GUI thread only.

class wxWindow;

// Ends the open cell editor of `top` (when it is a grid) and of every grid
// below it: the editor's text is saved into its own cell (the grid's
// cell-changed event reports it, as after Enter) and the editor is hidden.
// Grids without an open editor are left alone.
void CommitGridEdits(wxWindow* top);
