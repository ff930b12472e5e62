// The main page's script, after ScrollHolder.js. The page defines DeleteQuestion and
// DisconnectedTitle before it.

function DeleteConfirm() {
    SSP();
    return confirm(DeleteQuestion);
}

// Status polling: at most MaxOutstanding requests for the feed at once; the next poll after
// 100 ms per PFO on the page, at most 500 ms.
var MaxOutstanding = 5;
var outstanding = 0;

function StatusCells() {
    return document.querySelectorAll("[id^='Status_']");
}

function NextPollDelay() {
    return Math.min(500, Math.max(100, 100 * StatusCells().length));
}

function ShowDisconnected() {
    document.title = DisconnectedTitle;
    document.getElementById("MainBodyTD").className = "MainBodyTD_Dark";
}

// The feed: "PageTitle=" and the window's title, then one "ID=state|status<br />" per PFO.
function ShowStata(text) {
    document.getElementById("MainBodyTD").className = "MainBodyTD";
    var lines = text.split("\r\n");
    var states = {};
    for (var i = 0; i < lines.length; i++) {
        var equals = lines[i].indexOf("=");
        if (equals < 0) continue;
        var key = lines[i].substring(0, equals);
        var value = lines[i].substring(equals + 1);
        if (key == "PageTitle") document.title = value;
        else states[key] = value;
    }
    var cells = StatusCells();
    for (var j = 0; j < cells.length; j++) {
        var id = cells[j].id.substring("Status_".length);
        var stateCell = document.getElementById("State_" + id);
        var line = states[id];
        if (line === undefined) {
            // The PFO is gone: reload the page where it stands.
            stateCell.innerHTML = cells[j].innerHTML = "Invalid ID";
            SSP();
            document.getElementById("RefresherForm").submit();
            return;
        }
        var bar = line.indexOf("|");
        stateCell.innerHTML = line.substring(0, bar);
        cells[j].innerHTML = line.substring(bar + 1).replace(/<br \/>/g, "");
    }
}

function UpdateStata() {
    if (outstanding < MaxOutstanding) {
        outstanding++;
        var request = new XMLHttpRequest();
        request.open("GET", "/PFOStatus/", true);
        request.timeout = 10000;
        request.onloadend = function () {
            outstanding--;
            if (request.status == 200) ShowStata(request.responseText);
            else ShowDisconnected();
        };
        request.send();
    }
    setTimeout(UpdateStata, NextPollDelay());
}
setTimeout(UpdateStata, 100);
