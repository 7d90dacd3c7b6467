-- compile-only
-- A small menu: the person picks tasks from a list; cancelling answers false.
set tasks to {"Back up", "Clean up", "Report"}
set picked to choose from list tasks with title "Tasks" with prompt "What should run?" default items {"Report"} OK button name "Run" cancel button name "Not now" with multiple selections allowed
if picked is false then
	return "nothing to do"
end if
set done to {}
repeat with task in picked
	set end of done to (task as text) & " done"
end repeat
display dialog "Finished:" & return & (done as text) buttons {"OK"} default button 1 giving up after 10
