@echo off
rem Mystic on Windows: cleans FILE_ID.DIZ inside an uploaded archive before
rem Mystic imports it. File Base Settings, Test Uploads:
rem     Command Line:  C:\QUORVINE\quorvine-mystic.cmd %3
rem     Pass Level:    0
rem Mystic flags an upload as failed when the test ends with another status
rem than the pass level, so this always ends with 0: a failed cleaning never
rem fails an upload. What QUORVINE reports goes to quorvine-hook.log in the
rem work directory.
setlocal DisableDelayedExpansion

rem The directory that holds quorvine.cfg and quorvine.bad.
set "QUORVINE_WORK=C:\QUORVINE"

set "QUORVINE=%~dp0quorvine.exe"
set "HOOK_LOG=%QUORVINE_WORK%\quorvine-hook.log"
if "%~1"=="" exit /b 0
"%QUORVINE%" -C "%QUORVINE_WORK%" --quiet --archive "%~1" >>"%HOOK_LOG%" 2>&1
if not errorlevel 1 exit /b 0
>>"%HOOK_LOG%" echo quorvine-mystic: quorvine ended with status %ERRORLEVEL%: "%~1"
exit /b 0
