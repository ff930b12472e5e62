// The IP filter page's script, after ScrollHolder.js. UpdateStuff copies a file chosen in a
// list into its name field and the bounds of a chosen range into the From and To fields;
// SaveConfirmation asks before a profile is overwritten.

function Field(id) {
  return document.getElementById(id);
}

// The value newly chosen in a list since the last look, or null.
var lastChoice = {};
function NewChoice(listId) {
  var list = Field(listId);
  if (!list || list.selectedIndex < 0) return null;
  var value = list.options[list.selectedIndex].value;
  if (lastChoice[listId] === value) return null;
  lastChoice[listId] = value;
  return value;
}

function UpdateStuff() {
  var file = NewChoice("FilterProfileList");
  if (file !== null) Field("FilterProfileFilename").value = file;
  file = NewChoice("DTFIPFList");
  if (file !== null) Field("DTFIPFFilename").value = file;
  ["Accept", "Reject"].forEach(function (side) {
    var range = NewChoice("IP" + side + "List");
    if (range === null) return;
    // The value is "low-high"; an IPv6 bound holds no "-", so the first one after the start
    // separates them.
    var cut = range.indexOf("-", 1);
    Field(side + "From").value = cut < 0 ? range : range.substring(0, cut);
    Field(side + "To").value = cut < 0 ? range : range.substring(cut + 1);
  });
}

function SaveConfirmation() {
  var list = Field("FilterProfileList");
  var name = Field("FilterProfileFilename").value;
  if (!list || list.selectedIndex < 0 || list.options[list.selectedIndex].value !== name)
    return true;
  return confirm(name + "\n\n" + Field("SaveProfile").getAttribute("data-question"));
}

setInterval(UpdateStuff, 20);
