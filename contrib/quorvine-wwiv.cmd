@echo off
rem WWIV on Windows: cleans FILE_ID.DIZ inside an uploaded archive before WWIV
rem extracts it. In wwiv.ini:
rem     UPLOAD_CMD = C:\QUORVINE\quorvine-wwiv.cmd %2 %3
rem (%2 is the file area's directory, %3 the file's name. A directory that
rem holds a space arrives as several arguments: all but the last are the
rem directory, joined again with one space each.) WWIV ignores the status;
rem this ends with 0 all the same. Each archive left as it is, and why, goes
rem to quorvine-hook.log in the work directory.
setlocal DisableDelayedExpansion

rem Options that go before --archive, as the sysop chooses them: set
rem QUORVINE_OPTIONS=--keep-layout in the board's environment.
rem The directory that holds quorvine.cfg and quorvine.bad.
set "QUORVINE_WORK=C:\QUORVINE"

set "QUORVINE=%~dp0quorvine.exe"
set "HOOK_LOG=%QUORVINE_WORK%\quorvine-hook.log"
if "%~2"=="" exit /b 0
set "AREA=%~1"
:join
shift
if "%~2"=="" goto joined
set "AREA=%AREA% %~1"
goto join
:joined
set "NAME=%~1"
if "%AREA:~-1%"=="\" (set "ARCHIVE=%AREA%%NAME%") else (set "ARCHIVE=%AREA%\%NAME%")
"%QUORVINE%" -C "%QUORVINE_WORK%" --quiet --exit-zero %QUORVINE_OPTIONS% --archive "%ARCHIVE%" 2>>"%HOOK_LOG%" >nul
if errorlevel 1 >>"%HOOK_LOG%" echo quorvine-wwiv: "%ARCHIVE%": left as it is: quorvine could not be run (status %ERRORLEVEL%)
exit /b 0
