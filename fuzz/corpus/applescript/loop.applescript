repeat
end repeat
