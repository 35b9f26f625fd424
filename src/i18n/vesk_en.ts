<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppMenu</name>
    <message>
        <source>打开数据文件夹</source>
        <translation>Open the data folder</translation>
    </message>
    <message>
        <source>连接后自动读取</source>
        <translation>Read each instrument on connecting</translation>
    </message>
</context>
<context>
    <name>BurnDialog</name>
    <message>
        <source>烧录到视频</source>
        <translation>Burn into the video</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DepthView</name>
    <message>
        <source>深度轨迹</source>
        <translation>Depth tracks</translation>
    </message>
</context>
<context>
    <name>FilesTab</name>
    <message>
        <source>删除文件</source>
        <translation>Delete file</translation>
    </message>
    <message>
        <source>清理旧数据</source>
        <translation>Trim old data</translation>
    </message>
    <message>
        <source>分享文件</source>
        <translation>Share file</translation>
    </message>
    <message>
        <source>生成字幕</source>
        <translation>Make subtitles</translation>
    </message>
    <message>
        <source>视频对时</source>
        <translation>Sync with video</translation>
    </message>
    <message>
        <source>选择视频</source>
        <translation>Choose a video</translation>
    </message>
    <message>
        <source>视频 (*.mp4 *.mov *.mkv *.avi *.m4v *.webm *.MP4 *.MOV)</source>
        <translation>Videos (*.mp4 *.mov *.mkv *.avi *.m4v *.webm *.MP4 *.MOV)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>HomeTab</name>
    <message>
        <source>写深度</source>
        <translation>Write depth</translation>
    </message>
    <message>
        <source>Enter some text</source>
        <translation>Enter some text</translation>
    </message>
    <message>
        <source>send</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>PlotView</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>按电脑时钟校正</source>
        <translation>Correct to the computer&apos;s clock</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>向前</source>
        <translation>Earlier</translation>
    </message>
    <message>
        <source>向后</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>显示全部</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>生成字幕</source>
        <translation>Make subtitles</translation>
    </message>
</context>
<context>
    <name>RangeDialog</name>
    <message>
        <source>选择时间区段</source>
        <translation>Choose the time range</translation>
    </message>
    <message>
        <source>年</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>月</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>日</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>开始日期</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>时</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>分</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>Second</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Start time</translation>
    </message>
    <message>
        <source>结束日期</source>
        <translation>End date</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>End time</translation>
    </message>
    <message>
        <source>按电脑时钟校正</source>
        <translation>Correct to the computer&apos;s clock</translation>
    </message>
    <message>
        <source>不用视频</source>
        <translation>No video</translation>
    </message>
    <message>
        <source>时差（秒）</source>
        <translation>Offset (s)</translation>
    </message>
    <message>
        <source>字号</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Labels</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>底部</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>顶部</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>隐藏无数据的值</source>
        <translation>Hide values without data</translation>
    </message>
    <message>
        <source>选择视频</source>
        <translation>Choose a video</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>所有文件</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>覆盖已有文件？</source>
        <translation>Overwrite existing files?</translation>
    </message>
    <message>
        <source>视频旁已有同名的字幕或烧录文件，继续将覆盖它们。</source>
        <translation>Subtitles or a burned copy of the same name already lie beside the video; going on overwrites them.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>查看视频</source>
        <translation>View the video</translation>
    </message>
</context>
<context>
    <name>ScheduleDialog</name>
    <message>
        <source>时间和供电选择</source>
        <translation>Time and power</translation>
    </message>
    <message>
        <source>时</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>分</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>供电</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>SegmentPlot</name>
    <message>
        <source>正在导出…</source>
        <translation>Exporting…</translation>
    </message>
    <message>
        <source>已导出 %1 行（按电脑时钟校正）：%2</source>
        <translation>Exported %1 rows (on the computer&apos;s clock): %2</translation>
    </message>
    <message>
        <source>已导出 %1 行：%2</source>
        <translation>Exported %1 rows: %2</translation>
    </message>
    <message>
        <source>（跳过 %1 条损坏的记录）</source>
        <translation> (%1 damaged records skipped)</translation>
    </message>
    <message>
        <source>导出失败：</source>
        <translation>Export failed: </translation>
    </message>
    <message>
        <source>正在读取…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>此文件没有时钟记录，无法按电脑时钟校正</source>
        <translation>This file has no clock log: it cannot be put on the computer&apos;s clock</translation>
    </message>
    <message>
        <source>无法读取此段</source>
        <translation>This segment cannot be read</translation>
    </message>
    <message>
        <source>此段没有可显示的读数</source>
        <translation>This segment has no readings to show</translation>
    </message>
    <message>
        <source>%1 个读数</source>
        <translation>%1 readings</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>SettingsTab</name>
    <message>
        <source>常用设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>数据自动删除期限</source>
        <translation>Automatic deletion of old data</translation>
    </message>
    <message>
        <source>本设备内保存的数据超过时间将自动删除，用于节省存储空间。</source>
        <translation>Data older than this period is deleted from this computer to save space.</translation>
    </message>
    <message>
        <source>设备端口号</source>
        <translation>Instrument port</translation>
    </message>
    <message>
        <source>仪器通过tcp连接这个端口进来</source>
        <translation>Instruments connect to this port over TCP</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>VideoView</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>播放位置</source>
        <translation>Playback position</translation>
    </message>
    <message>
        <source>上一帧</source>
        <translation>Previous frame</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>下一帧</source>
        <translation>Next frame</translation>
    </message>
    <message>
        <source>时差</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>时差 </source>
        <translation>Offset </translation>
    </message>
    <message>
        <source>曲线的值</source>
        <translation>Plotted value</translation>
    </message>
    <message>
        <source>曲线放大</source>
        <translation>Zoom the plot in</translation>
    </message>
    <message>
        <source>曲线缩小</source>
        <translation>Zoom the plot out</translation>
    </message>
    <message>
        <source>标记视频时刻</source>
        <translation>Mark the video moment</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>−1时</source>
        <translation>−1 h</translation>
    </message>
    <message>
        <source>−1分</source>
        <translation>−1 min</translation>
    </message>
    <message>
        <source>−1秒</source>
        <translation>−1 s</translation>
    </message>
    <message>
        <source>−0.1秒</source>
        <translation>−0.1 s</translation>
    </message>
    <message>
        <source>−1帧</source>
        <translation>−1 frame</translation>
    </message>
    <message>
        <source>+1帧</source>
        <translation>+1 frame</translation>
    </message>
    <message>
        <source>+0.1秒</source>
        <translation>+0.1 s</translation>
    </message>
    <message>
        <source>+1秒</source>
        <translation>+1 s</translation>
    </message>
    <message>
        <source>+1分</source>
        <translation>+1 min</translation>
    </message>
    <message>
        <source>+1时</source>
        <translation>+1 h</translation>
    </message>
</context>
<context>
    <name>WriteDepthDialog</name>
    <message>
        <source>写深度</source>
        <translation>Write depth</translation>
    </message>
    <message>
        <source>请输入深度值</source>
        <translation>Depth value</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>feedback</name>
    <message>
        <source>已保存 %1 条记录</source>
        <translation>Saved %1 records</translation>
    </message>
    <message>
        <source>没有新记录</source>
        <translation>No new records</translation>
    </message>
    <message>
        <source>已删除 %1 条旧记录</source>
        <translation>Deleted %1 old records</translation>
    </message>
    <message>
        <source>没有需要删除的旧记录</source>
        <translation>No old records to delete</translation>
    </message>
    <message>
        <source>已删除文件 %1</source>
        <translation>Deleted file %1</translation>
    </message>
    <message>
        <source>请输入有效的浮点数字</source>
        <translation>Enter a valid number</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>已生成 %1</source>
        <translation>Written %1</translation>
    </message>
    <message>
        <source>数据保留 %1 天</source>
        <translation>Data kept for %1 days</translation>
    </message>
    <message>
        <source>设备端口 %1</source>
        <translation>Instrument port %1</translation>
    </message>
    <message>
        <source>数据文件夹 %1</source>
        <translation>Data folder %1</translation>
    </message>
    <message>
        <source>读取已中断，%1 条记录未保存</source>
        <translation>Read interrupted, %1 records not saved</translation>
    </message>
    <message>
        <source>已停止读取，%1 条记录未保存</source>
        <translation>Read stopped, %1 records not saved</translation>
    </message>
    <message>
        <source>仪器应答异常，读取已中止，%1 条记录未保存</source>
        <translation>The instrument answered wrongly, read stopped, %1 records not saved</translation>
    </message>
    <message>
        <source>保存失败，%1 条记录未保存</source>
        <translation>Saving failed, %1 records not saved</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>已读取 %1 条 / 最多 %2 条</source>
        <translation>Read %1 / at most %2 records</translation>
    </message>
    <message>
        <source>每秒 %1 条，最多还需 %2</source>
        <translation>%1 records a second, at most %2 to go</translation>
    </message>
    <message>
        <source>无法启动邮件客户端，已打开文件所在的文件夹</source>
        <translation>No mail client could be started; the file&apos;s folder was opened</translation>
    </message>
    <message>
        <source>无法启动邮件客户端，也无法打开文件所在的文件夹</source>
        <translation>No mail client could be started, nor the file&apos;s folder opened</translation>
    </message>
    <message>
        <source>时间区段不能超过 %1 天</source>
        <translation>The time range cannot be longer than %1 days</translation>
    </message>
    <message>
        <source>结束时间须比开始时间至少晚一秒</source>
        <translation>The end must be at least a second after the start</translation>
    </message>
    <message>
        <source>数据文件夹不存在</source>
        <translation>The data folder does not exist</translation>
    </message>
    <message>
        <source>无法读取数据文件夹</source>
        <translation>The data folder cannot be read</translation>
    </message>
    <message>
        <source>无法写入字幕文件</source>
        <translation>The subtitle file cannot be written</translation>
    </message>
    <message>
        <source>有数据文件没有时钟记录，无法按电脑时钟校正</source>
        <translation>A data file has no clock log: the times cannot be put on the computer&apos;s clock</translation>
    </message>
    <message>
        <source>字幕生成已取消</source>
        <translation>Subtitles cancelled</translation>
    </message>
    <message>
        <source>字幕生成失败</source>
        <translation>Subtitles failed</translation>
    </message>
    <message>
        <source>时钟偏差 %1 秒</source>
        <translation>Clock off by %1 s</translation>
    </message>
    <message>
        <source>，漂移 %1 秒/天</source>
        <translation>, drifting %1 s/day</translation>
    </message>
    <message>
        <source>字幕时间按电脑时钟校正（时间区段内没有数据）</source>
        <translation>Subtitle times on the computer&apos;s clock (no data in the range)</translation>
    </message>
    <message>
        <source>字幕时间已按电脑时钟校正（%1）</source>
        <translation>Subtitle times put on the computer&apos;s clock (%1)</translation>
    </message>
    <message>
        <source>从视频…</source>
        <translation>From a video…</translation>
    </message>
    <message>
        <source>从视频…（需要安装 ffmpeg）</source>
        <translation>From a video… (needs ffmpeg)</translation>
    </message>
    <message>
        <source>烧录到视频</source>
        <translation>Burn into the video</translation>
    </message>
    <message>
        <source>烧录到视频（需要安装 ffmpeg）</source>
        <translation>Burn into the video (needs ffmpeg)</translation>
    </message>
    <message>
        <source>视频 %1：%2×%3，时长 %4，%5</source>
        <translation>Video %1: %2×%3, length %4, %5</translation>
    </message>
    <message>
        <source>无法读取视频：</source>
        <translation>The video cannot be read: </translation>
    </message>
    <message>
        <source>开始年份 %1 不在选项中，选择器无法显示</source>
        <translation>The start year %1 is not among the entries; the pickers cannot show it</translation>
    </message>
    <message>
        <source>开始时间的 %1 毫秒不在选择器中，但照样使用</source>
        <translation>The start&apos;s %1 ms are not in the pickers but are used</translation>
    </message>
    <message>
        <source>时差须是秒数（例如 -2.5）或 -8h、1h30m、-00:00:03.2 这样的时长</source>
        <translation>The offset is seconds (e.g. -2.5) or a length such as -8h, 1h30m, -00:00:03.2</translation>
    </message>
    <message>
        <source>字幕文件将有约 %1 MB</source>
        <translation>The subtitle file will be about %1 MB</translation>
    </message>
    <message>
        <source>系统没有中文字体，中文标签将显示为方框</source>
        <translation>No Chinese font is installed: Chinese labels will show as boxes</translation>
    </message>
    <message>
        <source>%1 小时 %2 分</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>视频开始于第一条记录之前 %1</source>
        <translation>The video starts %1 before the first record</translation>
    </message>
    <message>
        <source>视频开始于最后一条记录之后 %1</source>
        <translation>The video starts %1 after the last record</translation>
    </message>
    <message>
        <source>；若相机时钟设的是本地时间，时差填 %1 即落在 %2 内</source>
        <translation>; if the camera&apos;s clock was set to local time, an offset of %1 puts it inside %2</translation>
    </message>
    <message>
        <source>；时差填 %1 即落在 %2 内</source>
        <translation>; an offset of %1 puts it inside %2</translation>
    </message>
    <message>
        <source>所选区段内没有任何数据记录，字幕中的值都是 #</source>
        <translation>No data record lies in the chosen range: every value in the subtitles is #</translation>
    </message>
    <message>
        <source>字幕已写入 %1</source>
        <translation>Subtitles written to %1</translation>
    </message>
    <message>
        <source>；区段内没有任何数据记录</source>
        <translation>; no data record in the range</translation>
    </message>
    <message>
        <source>已烧录到 %1</source>
        <translation>Burned into %1</translation>
    </message>
    <message>
        <source>烧录已取消，没有留下视频文件</source>
        <translation>Burn-in cancelled, no video file left</translation>
    </message>
    <message>
        <source>烧录失败：</source>
        <translation>Burn-in failed: </translation>
    </message>
    <message>
        <source>正在烧录到 %1</source>
        <translation>Burning into %1</translation>
    </message>
    <message>
        <source>已永久删除文件 %1（没有可用的回收站）</source>
        <translation>Deleted %1 for good (no trash is available)</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>已恢复文件 %1</source>
        <translation>Restored %1</translation>
    </message>
    <message>
        <source>无法恢复 %1：同名文件已存在，删除的文件仍在回收站中</source>
        <translation>Cannot restore %1: a file of that name exists; the deleted file is still in the trash</translation>
    </message>
    <message>
        <source>无法恢复 %1：%2</source>
        <translation>Cannot restore %1: %2</translation>
    </message>
    <message>
        <source>嵌入字幕轨</source>
        <translation>Add as a subtitle track</translation>
    </message>
    <message>
        <source>嵌入字幕轨（需要安装 ffmpeg）</source>
        <translation>Add as a subtitle track (needs ffmpeg)</translation>
    </message>
    <message>
        <source>%1.%2 秒</source>
        <translation>%1.%2 s</translation>
    </message>
    <message>
        <source>%1 分 </source>
        <translation>%1 min </translation>
    </message>
    <message>
        <source>%1 小时 %2 分 </source>
        <translation>%1 h %2 min </translation>
    </message>
    <message>
        <source>%1 · 第 %2 帧</source>
        <translation>%1 · frame %2</translation>
    </message>
    <message>
        <source>正在读取数据…</source>
        <translation>Reading the data…</translation>
    </message>
    <message>
        <source>无法显示视频画面（可能缺少 GStreamer 解码插件，如 gstreamer1.0-libav）：%1
时差、读数和曲线照常可用。</source>
        <translation>Cannot show the picture (a GStreamer decoder such as gstreamer1.0-libav may be missing): %1
The offset, the readings and the plot work as usual.</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>此时段没有%1数据</source>
        <translation>No %1 data in this span</translation>
    </message>
    <message>
        <source>曲线 ±%1 分</source>
        <translation>Plot ±%1 min</translation>
    </message>
    <message>
        <source>曲线 ±%1 秒</source>
        <translation>Plot ±%1 s</translation>
    </message>
    <message>
        <source>对时：在画面显示某一事件时按“标记视频时刻”，再在曲线上点击数据中的同一事件</source>
        <translation>To sync: press “Mark the video moment” while the picture shows an event, then click the same event in the data on the plot</translation>
    </message>
    <message>
        <source>已标记视频时刻 %1：请在曲线上点击数据中同一事件的位置</source>
        <translation>Marked the video at %1: click where the data show the same event on the plot</translation>
    </message>
    <message>
        <source>时差已设为 %1</source>
        <translation>Offset set to %1</translation>
    </message>
    <message>
        <source>正在嵌入字幕轨到 %1</source>
        <translation>Adding the subtitle track to %1</translation>
    </message>
    <message>
        <source>已嵌入字幕轨：%1</source>
        <translation>Subtitle track added: %1</translation>
    </message>
    <message>
        <source>嵌入字幕轨已取消，没有留下视频文件</source>
        <translation>Adding the subtitle track was cancelled; no video file was left</translation>
    </message>
    <message>
        <source>嵌入字幕轨失败：</source>
        <translation>Adding the subtitle track failed: </translation>
    </message>
    <message>
        <source>%1：时差 %2%3</source>
        <translation>%1: offset %2%3</translation>
    </message>
    <message>
        <source>（此片段单独设定）</source>
        <translation> (set for this clip)</translation>
    </message>
    <message>
        <source>无法记住时差：</source>
        <translation>Cannot remember the offset: </translation>
    </message>
    <message>
        <source>%1 没有记录开始时间：只选这一个视频，在上面选择它的开始时间</source>
        <translation>%1 has no recorded start time: choose this video alone and pick its start time above</translation>
    </message>
    <message>
        <source>已为 %1 个片段写入字幕</source>
        <translation>Subtitles written for %1 clips</translation>
    </message>
    <message>
        <source>读取失败，未写入任何记录: </source>
        <translation>Read failed, no record written: </translation>
    </message>
    <message>
        <source>已删除 %1 末尾不完整的一行 (%2 字节): %3</source>
        <translation>Removed the incomplete last line of %1 (%2 bytes): %3</translation>
    </message>
    <message>
        <source>%1 条记录无法作为数据保存，已写入 %2</source>
        <translation>%1 records could not be saved as data; written to %2</translation>
    </message>
    <message>
        <source>无法记录仪器时钟: </source>
        <translation>Cannot log the instrument clock: </translation>
    </message>
</context>
<context>
    <name>home</name>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>记录中</source>
        <translation>recording</translation>
    </message>
    <message>
        <source>实时输出</source>
        <translation>live output</translation>
    </message>
    <message>
        <source>第 %1 台 / 共 %2 台</source>
        <translation>instrument %1 of %2</translation>
    </message>
    <message>
        <source>连接断开</source>
        <translation>disconnected</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>正在记录，未读取</source>
        <translation>recording, not read</translation>
    </message>
    <message>
        <source>读取出错</source>
        <translation>read failed</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>已停止读取全部。</source>
        <translation>Reading all stopped. </translation>
    </message>
    <message>
        <source>%1 台仪器，共保存 %2 条记录</source>
        <translation>%1 instruments, %2 records saved</translation>
    </message>
    <message>
        <source>；%1 台失败：%2</source>
        <translation>; %1 failed: %2</translation>
    </message>
    <message>
        <source>停止全部</source>
        <translation>Stop all</translation>
    </message>
    <message>
        <source>读取全部</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>当前时间: </source>
        <translation>Time now: </translation>
    </message>
    <message>
        <source>
仪器时间: </source>
        <translation>
Instrument time: </translation>
    </message>
    <message>
        <source>
编号型号: </source>
        <translation>
Serial-model: </translation>
    </message>
    <message>
        <source>
存储空间: </source>
        <translation>
Storage: </translation>
    </message>
    <message>
        <source>
固件版本: </source>
        <translation>
Firmware: </translation>
    </message>
    <message>
        <source>
编译日期: </source>
        <translation>
Build date: </translation>
    </message>
    <message>
        <source>
原始数据: </source>
        <translation>
Raw data: </translation>
    </message>
    <message>
        <source>无效时间</source>
        <translation>No time set</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>按计划启动</source>
        <translation>Start as planned</translation>
    </message>
    <message>
        <source>立即启动</source>
        <translation>Start now</translation>
    </message>
    <message>
        <source>停止读取</source>
        <translation>Stop reading</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>仅5v输出</source>
        <translation>5 V out only</translation>
    </message>
    <message>
        <source>仅12v输出</source>
        <translation>12 V out only</translation>
    </message>
    <message>
        <source>5v和12v同时输出</source>
        <translation>5 V and 12 V out</translation>
    </message>
    <message>
        <source>开始于 </source>
        <translation>starts </translation>
    </message>
    <message>
        <source>没有记录开始时间：请在上面选择开始时间</source>
        <translation>No start time recorded: choose the start above</translation>
    </message>
    <message>
        <source>；共 %1 个片段，各自按其开始时间</source>
        <translation>; %1 clips, each by its own start time</translation>
    </message>
    <message>
        <source>此文件内容不予以显示</source>
        <translation>The content of this file is not shown</translation>
    </message>
</context>
<context>
    <name>live</name>
    <message>
        <source>深度 </source>
        <translation>Depth </translation>
    </message>
    <message>
        <source>     速度 </source>
        <translation>     Speed </translation>
    </message>
    <message>
        <source>俯仰</source>
        <translation>Pitch </translation>
    </message>
    <message>
        <source> 横滚</source>
        <translation> Roll </translation>
    </message>
    <message>
        <source> 航向</source>
        <translation> Heading </translation>
    </message>
</context>
<context>
    <name>plot</name>
    <message>
        <source>按深度只用于深度文件（型号 5）</source>
        <translation>By depth is for depth files only (model 5)</translation>
    </message>
    <message>
        <source>此段没有可按深度显示的读数</source>
        <translation>This segment has no readings to show by depth</translation>
    </message>
    <message>
        <source>深度 %1 — %2</source>
        <translation>Depth %1 — %2</translation>
    </message>
    <message>
        <source>按时间</source>
        <translation>By time</translation>
    </message>
    <message>
        <source>按深度</source>
        <translation>By depth</translation>
    </message>
    <message>
        <source>下行</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>底部</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>上行</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>水面</source>
        <translation>Surface</translation>
    </message>
    <message>
        <source>%1 %2 个读数，最小 %3，最大 %4，平均 %5</source>
        <translation>%1 %2 readings, min %3, max %4, mean %5</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>values</name>
    <message>
        <source>伽玛</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>深度</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>方位</source>
        <translation>Heading</translation>
    </message>
    <message>
        <source>俯仰</source>
        <translation>Pitch</translation>
    </message>
    <message>
        <source>横滚</source>
        <translation>Roll</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
</context>
</TS>
