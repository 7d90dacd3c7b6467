-- compile-only
-- A short report about the machine and the person using it.
set info to system info
set report to "User: " & long user name of info & " (" & short user name of info & ")" & linefeed
set report to report & "Home: " & POSIX path of (path to home folder) & linefeed
set report to report & "Documents: " & POSIX path of (path to documents folder) & linefeed
set report to report & "Machine: " & computer name of info & ", " & CPU type of info & ", " & (physical memory of info) & " MB" & linefeed
set report to report & "Shell: " & (system attribute "SHELL") & linefeed
set report to report & "Disks: " & (list disks) & linefeed
set report to report & "Time zone offset: " & (time to GMT) / hours & " hours"
report
