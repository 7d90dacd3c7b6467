on wrap for t given prefix:p, suffix:s
return p & t & s
end wrap
wrap for "x" given prefix:"<", suffix:">"
