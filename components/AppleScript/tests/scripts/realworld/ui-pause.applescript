-- result: 3
-- Waits between steps of a job and beeps when it is done.
set steps to 0
repeat 3 times
	delay 0.01
	set steps to steps + 1
end repeat
beep
steps
