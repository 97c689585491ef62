// The clipboard history plugin switched on in the settings' list of all
// plugins, as a person switches it on. The front end sends its switch for
// the history again whenever the main window gains the focus (as it does
// after a full-screen capture hid and showed it): with the plugin on, that
// switch says on.
export async function switchClipboardHistoryOn(app) {
  const { driver, By, until } = app;
  await driver.findElement(By.css(".settings-button")).click();
  const dialog = await driver.wait(
    until.elementLocated(By.css(".settings-dialog")),
    10000,
  );
  for (const button of await dialog.findElements(
    By.css(".settings-nav button"),
  ))
    if (/All plugins|全部插件/.test(await button.getText()))
      await button.click();
  const toggle = await driver.wait(
    until.elementLocated(
      By.css('[data-plugin-id="zarp.clipboard"] input[role="switch"]'),
    ),
    10000,
  );
  await driver.executeScript("arguments[0].scrollIntoView()", toggle);
  if (!(await toggle.isSelected())) await toggle.click();
  await driver.wait(async () => (await toggle.isSelected()) === true, 10000);
  await driver.findElement(By.css(".settings-dialog .dialog-close")).click();
}
