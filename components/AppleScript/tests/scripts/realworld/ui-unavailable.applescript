-- result: {-10000, -50, -1700}
-- Commands that cannot be served here fail with a number a script can test.
set failures to {}
try
	mount volume "smb://files.example.org/share"
on error number n
	set end of failures to n
end try
try
	open location "not a url"
on error number n
	set end of failures to n
end try
try
	delay "a while"
on error number n
	set end of failures to n
end try
failures
